#include "renderer/x11/presenter_x11.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "renderer/x11/x_errors_x11.h"

namespace kivo::x11 {
namespace {

// Our pixels are uint32_t 0xAARRGGBB in host order; an XImage holds the same
// bytes when it is 32 bits a pixel, in the host's byte order, with the usual
// masks. Then the show draws into the image itself.
bool SameLayout(const XImage* im) {
    const uint32_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    const int hostOrder = first == 1 ? LSBFirst : MSBFirst;
    return im->bits_per_pixel == 32 && im->byte_order == hostOrder && im->red_mask == 0xFF0000 &&
           im->green_mask == 0xFF00 && im->blue_mask == 0xFF;
}

// One channel of 0xAARRGGBB (8 bits at `shift`) scaled into `mask`.
unsigned long Channel(uint32_t pixel, int shift, unsigned long mask) {
    if (!mask) return 0;
    int low = 0;
    while (!((mask >> low) & 1)) ++low;
    int bits = 0;
    while ((mask >> (low + bits)) & 1) ++bits;
    unsigned long v = (pixel >> shift) & 0xFF;
    v = bits >= 8 ? v << (bits - 8) : v >> (8 - bits);
    return (v << low) & mask;
}

}  // namespace

Presenter::Presenter(Display* dpy, Window window, Visual* visual, int depth, bool tryShm)
    : dpy_(dpy), window_(window), visual_(visual), depth_(depth), tryShm_(tryShm) {
    XGCValues values{};
    values.graphics_exposures = False;
    gc_ = XCreateGC(dpy_, window_, GCGraphicsExposures, &values);
}

Presenter::~Presenter() {
    release();
    if (gc_) XFreeGC(dpy_, gc_);
}

void Presenter::release() {
    if (!image_) return;
    if (shm_) {
        XShmDetach(dpy_, &shmInfo_);
        XSync(dpy_, False);  // the server lets go before we do
        shmdt(shmInfo_.shmaddr);
        image_->data = nullptr;  // not ours to free: it was the segment
    }
    XDestroyImage(image_);  // frees a plain image's pixels
    image_ = nullptr;
    shm_ = false;
    shmInfo_ = {};
    frame_ = {};
    convertFrom_ = image::Image();
}

bool Presenter::makeShmImage(int w, int h) {
    if (!XShmQueryExtension(dpy_)) {
        why_ = "the X server has no MIT-SHM";
        return false;
    }
    XImage* im = XShmCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                                 &shmInfo_, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!im) {
        why_ = "XShmCreateImage failed";
        return false;
    }
    const size_t bytes = static_cast<size_t>(im->bytes_per_line) * static_cast<size_t>(h);
    shmInfo_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmInfo_.shmid < 0) {
        why_ = std::string("shmget: ") + std::strerror(errno);
        XDestroyImage(im);
        shmInfo_ = {};
        return false;
    }
    void* addr = shmat(shmInfo_.shmid, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        why_ = std::string("shmat: ") + std::strerror(errno);
        shmctl(shmInfo_.shmid, IPC_RMID, nullptr);
        XDestroyImage(im);
        shmInfo_ = {};
        return false;
    }
    // Marked for removal at once: the segment goes with the last detach, even
    // if we are killed outright before the server answers. Linux still lets
    // the server attach a marked segment by its id.
    if (shmctl(shmInfo_.shmid, IPC_RMID, nullptr) != 0) {
        why_ = std::string("shmctl: ") + std::strerror(errno);
        shmdt(addr);
        XDestroyImage(im);
        shmInfo_ = {};
        return false;
    }
    shmInfo_.shmaddr = im->data = static_cast<char*>(addr);
    shmInfo_.readOnly = False;

    TakeErrors();
    const Bool attached = XShmAttach(dpy_, &shmInfo_);
    XSync(dpy_, False);
    const ErrorTally errors = TakeErrors();
    if (!attached || errors.count) {
        why_ = "the X server could not attach our shared memory";
        shmdt(shmInfo_.shmaddr);
        im->data = nullptr;
        XDestroyImage(im);
        shmInfo_ = {};
        return false;
    }
    image_ = im;
    shm_ = true;
    return true;
}

bool Presenter::makePlainImage(int w, int h) {
    XImage* im = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                              static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!im) {
        why_ = "XCreateImage failed";
        return false;
    }
    const size_t bytes = static_cast<size_t>(im->bytes_per_line) * static_cast<size_t>(h);
    im->data = static_cast<char*>(std::calloc(bytes, 1));  // XDestroyImage frees it
    if (!im->data) {
        why_ = "out of memory for a " + std::to_string(w) + "x" + std::to_string(h) + " frame";
        XDestroyImage(im);
        return false;
    }
    image_ = im;
    return true;
}

bool Presenter::resize(int w, int h) {
    release();
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (!(tryShm_ && makeShmImage(w, h)) && !makePlainImage(w, h)) return false;
    direct_ = SameLayout(image_);
    if (direct_) {
        frame_ = {reinterpret_cast<uint32_t*>(image_->data), w, h, image_->bytes_per_line / 4};
    } else {
        // An unusual visual (16 bits, other masks): draw in our own memory
        // and convert what changed.
        convertFrom_ = image::Image(w, h);
        frame_ = convertFrom_.view();
    }
    return true;
}

void Presenter::putRect(const image::Rect& r) {
    if (!direct_) {
        for (int y = r.y; y < r.y + r.h; ++y) {
            const uint32_t* src = frame_.row(y);
            for (int x = r.x; x < r.x + r.w; ++x) {
                const uint32_t p = src[x];
                XPutPixel(image_, x, y,
                          Channel(p, 16, image_->red_mask) | Channel(p, 8, image_->green_mask) |
                              Channel(p, 0, image_->blue_mask));
            }
        }
    }
    if (shm_) {
        XShmPutImage(dpy_, window_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                     static_cast<unsigned>(r.h), False);
    } else {
        XPutImage(dpy_, window_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                  static_cast<unsigned>(r.h));
    }
}

void Presenter::present(const std::vector<image::Rect>& rects) {
    if (!image_) return;
    for (const image::Rect& r : rects) {
        const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
        const int x1 = std::min(r.x + r.w, frame_.width), y1 = std::min(r.y + r.h, frame_.height);
        if (x1 <= x0 || y1 <= y0) continue;
        putRect({x0, y0, x1 - x0, y1 - y0});
    }
    // The server has read the shared memory once it answers.
    XSync(dpy_, False);
}

}  // namespace kivo::x11

/*
 * Reads the desktop picture that xscreensaver left as a pixmap on the window's
 * `_SCREENSAVER_SCREENSHOT` property, and decides from the xscreensaver resource files whether it
 * may be shown. ReadSavedScreenshot fetches the pixmap id, finds the window's offset on the root,
 * and checks that the pixmap still exists. It then lets PlaceScreenshot choose the part of the
 * pixmap behind the window and fetches only that part. Each fetched pixel is turned into opaque
 * 0xAARRGGBB, either by a straight copy or channel by channel through the visual's masks.
 */
#include "renderer/x11/desktop_x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "renderer/x11/options.h"
#include "renderer/x11/screenshot_area.h"
#include "renderer/x11/x_errors_x11.h"

namespace kivo::x11 {
namespace {

// 8 bits of a channel from a pixel value, whatever the mask's width.
uint32_t Channel8(unsigned long pixel, unsigned long mask) {
    // A zero mask would make the bit search below loop forever.
    if (!mask) return 0;
    int low = 0;
    while (!((mask >> low) & 1)) ++low;
    int bits = 0;
    while ((mask >> (low + bits)) & 1) ++bits;
    const unsigned long v = (pixel & mask) >> low;
    // Scales the channel's run of bits to 8. For example, mask 0xF800 gives low 11 and bits 5, so
    // pixel 0xFFFF yields v = 31, and 31 << 3 = 248. A 10-bit run is shifted right by 2 instead.
    return static_cast<uint32_t>(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
}

Pixmap ScreenshotPixmap(Display* dpy, Window window) {
    const Atom prop = XInternAtom(dpy, "_SCREENSAVER_SCREENSHOT", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap pixmap = None;
    // Asks for at most two items and requires exactly one 32-bit item with nothing left over. Xlib
    // hands back format-32 data as an array of longs, hence the unsigned long read below.
    if (XGetWindowProperty(dpy, window, prop, 0, 2, False, XA_PIXMAP, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_PIXMAP && format == 32 && count == 1 && after == 0 && data) {
        pixmap = static_cast<Pixmap>(reinterpret_cast<unsigned long*>(data)[0]);
    }
    if (data) XFree(data);
    return pixmap;
}

}  // namespace

DesktopPicture ReadSavedScreenshot(Display* dpy, Window window, int width, int height) {
    DesktopPicture out;
    const Pixmap pixmap = ScreenshotPixmap(dpy, window);
    if (!pixmap) {
        out.detail = "no _SCREENSAVER_SCREENSHOT on the window";
        return out;
    }
    XWindowAttributes wa{};
    if (!XGetWindowAttributes(dpy, window, &wa)) {
        out.detail = "the window is gone";
        return out;
    }
    // Where the window lies on the screen that was grabbed.
    int offX = 0, offY = 0;
    Window child = None;
    // The offset of the window's corner in root coordinates, which is where it lies within the
    // grabbed screen.
    XTranslateCoordinates(dpy, window, wa.root, 0, 0, &offX, &offY, &child);

    // Errors gathered so far are taken here, so that the count taken after the XSync below comes
    // only from the XGetGeometry request.
    TakeErrors();
    Window root = None;
    int px = 0, py = 0;
    unsigned pw = 0, ph = 0, border = 0, depth = 0;
    const Status geometry = XGetGeometry(dpy, pixmap, &root, &px, &py, &pw, &ph, &border, &depth);
    // XSync waits for the server's reply, so any error from a stale pixmap id has arrived before
    // it is counted.
    XSync(dpy, False);
    if (!geometry || TakeErrors().count) {
        out.detail = "the screenshot pixmap is gone";
        return out;
    }
    const ScreenshotArea area =
        PlaceScreenshot(width, height, offX, offY, static_cast<int>(pw), static_cast<int>(ph));
    const int x0 = area.source.x, y0 = area.source.y, w = area.source.w, h = area.source.h;
    if (area.source.empty()) {
        out.detail = "the window lies outside the " + std::to_string(pw) + "x" +
                     std::to_string(ph) + " screenshot";
        return out;
    }
    XImage* im = XGetImage(dpy, pixmap, x0, y0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                           AllPlanes, ZPixmap);
    XSync(dpy, False);
    if (!im || TakeErrors().count) {
        if (im) XDestroyImage(im);
        out.detail = "the screenshot could not be read";
        return out;
    }
    // A pixmap has no visual: its pixels are in the window's visual's terms.
    const unsigned long rm = wa.visual->red_mask, gm = wa.visual->green_mask,
                        bm = wa.visual->blue_mask;
    image::Image picture(w, h);
    for (int y = 0; y < h; ++y) {
        uint32_t* dst = picture.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        // Fast path for 32-bit x8r8g8b8 pixels in LSBFirst order on both sides: a pixel can be
        // copied whole, with alpha forced opaque.
        if (im->bits_per_pixel == 32 && rm == 0xFF0000 && gm == 0xFF00 && bm == 0xFF &&
            im->byte_order == ImageByteOrder(dpy) && ImageByteOrder(dpy) == LSBFirst) {
            // Rows are bytes_per_line apart, which may be more than w * 4.
            const auto* src = reinterpret_cast<const uint32_t*>(im->data + y * im->bytes_per_line);
            for (int x = 0; x < w; ++x) dst[x] = src[x] | 0xFF000000u;
        } else {
            for (int x = 0; x < w; ++x) {
                const unsigned long p = XGetPixel(im, x, y);
                dst[x] = 0xFF000000u | (Channel8(p, rm) << 16) | (Channel8(p, gm) << 8) |
                         Channel8(p, bm);
            }
        }
    }
    XDestroyImage(im);
    out.detail = "desktop " + std::to_string(w) + "x" + std::to_string(h) + " from " +
                 std::to_string(pw) + "x" + std::to_string(ph) + " screenshot at +" +
                 std::to_string(x0) + "+" + std::to_string(y0) + " (window at +" +
                 std::to_string(offX) + "+" + std::to_string(offY) + ")";
    out.atX = area.toX;
    out.atY = area.toY;
    out.picture = std::move(picture);
    return out;
}

bool UserAllowsDesktopImages() {
    std::string error;
    std::optional<std::string> user;
    if (const char* home = std::getenv("HOME"); home && *home) {
        // Each file is read only up to 1 MiB.
        user = ReadWholeFile(std::string(home) + "/.xscreensaver", 1 << 20, error);
    }
    std::optional<std::string> system;
    // The first system resource file that can be read is the one used.
    for (const char* path :
         {"/etc/X11/app-defaults/XScreenSaver", "/usr/share/X11/app-defaults/XScreenSaver"}) {
        system = ReadWholeFile(path, 1 << 20, error);
        if (system) break;
    }
    return GrabDesktopImages(user, system);
}

}  // namespace kivo::x11

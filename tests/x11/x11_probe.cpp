// kivo-x11-probe: what the xscreensaver tests need of an X display.
//   kivo-x11-probe set-root PICTURE.bmp [--screenshot]
//       makes the picture the root window's background (the "desktop"), and
//       leaves it there after the probe ends. --screenshot also leaves it in
//       the root window's _SCREENSAVER_SCREENSHOT property, as xscreensaver
//       leaves its grab on its own window: for a hack run with -root alone.
//   kivo-x11-probe wait-desktop PICTURE.bmp TIMEOUT_MS
//       waits until the whole screen shows the picture. Exit 0 when it does.
//   kivo-x11-probe wait-comets PICTURE.bmp TIMEOUT_MS MIN_LIT
//       watches the screen until it shows comets over the picture: at least
//       MIN_LIT lit pixels that the picture does not have, while at least half
//       the screen is still the picture. Exit 0 when seen, 1 on time-out.
//   kivo-x11-probe window-life HACK [ARGS...]
//       the preview's life: makes a small window, starts HACK with
//       XSCREENSAVER_WINDOW naming it and -root, waits until the hack has
//       filled it, makes it larger and waits until the hack fills the new
//       size, then destroys it: the hack must end by itself within 1 s.
// Prints what it saw on standard output.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/bmp.h"
#include "image/image.h"

namespace {

using kivo::image::Image;

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool LoadPicture(const char* path, Image& out) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    kivo::image::BmpReadResult bmp = kivo::image::ReadBmp(bytes.str());
    if (!in || !bmp.ok()) {
        std::fprintf(stderr, "kivo-x11-probe: %s: %s\n", path,
                     in ? bmp.error.c_str() : "cannot be read");
        return false;
    }
    out = std::move(bmp.image);
    return true;
}

// Only 24-bit TrueColor screens with the usual masks: what Xvfb gives here.
bool UsualVisual(Display* dpy) {
    Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
    return v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF;
}

int SetRoot(Display* dpy, const Image& picture, bool screenshot) {
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    const int depth = DefaultDepth(dpy, screen);
    const Pixmap pixmap =
        XCreatePixmap(dpy, root, static_cast<unsigned>(picture.width()),
                      static_cast<unsigned>(picture.height()), static_cast<unsigned>(depth));
    XImage* im = XCreateImage(dpy, DefaultVisual(dpy, screen), static_cast<unsigned>(depth),
                              ZPixmap, 0, nullptr, static_cast<unsigned>(picture.width()),
                              static_cast<unsigned>(picture.height()), 32, 0);
    im->data = static_cast<char*>(std::malloc(static_cast<size_t>(im->bytes_per_line) *
                                              static_cast<size_t>(picture.height())));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            XPutPixel(im, x, y, picture.at(x, y) & 0xFFFFFFu);
        }
    }
    GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
    XPutImage(dpy, pixmap, gc, im, 0, 0, 0, 0, static_cast<unsigned>(picture.width()),
              static_cast<unsigned>(picture.height()));
    XFreeGC(dpy, gc);
    XDestroyImage(im);
    XSetWindowBackgroundPixmap(dpy, root, pixmap);
    XClearWindow(dpy, root);
    // As desktop setters do, so that other programs can find the picture.
    const Atom prop = XInternAtom(dpy, "_XROOTPMAP_ID", False);
    XChangeProperty(dpy, root, prop, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
    if (screenshot) {
        XChangeProperty(dpy, root, XInternAtom(dpy, "_SCREENSAVER_SCREENSHOT", False), XA_PIXMAP,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pixmap), 1);
    }
    // The pixmap must outlive this connection.
    XSetCloseDownMode(dpy, RetainPermanent);
    XSync(dpy, False);
    std::printf("root background set to %dx%d\n", picture.width(), picture.height());
    return 0;
}

struct Seen {
    long lit = 0;             // pixels clearly brighter than the picture there
    double sameFraction = 0;  // of the compared area, pixels equal to the picture
};

Seen Look(Display* dpy, const Image& picture) {
    const int screen = DefaultScreen(dpy);
    const int w = std::min(DisplayWidth(dpy, screen), picture.width());
    const int h = std::min(DisplayHeight(dpy, screen), picture.height());
    Seen seen;
    XImage* im = XGetImage(dpy, RootWindow(dpy, screen), 0, 0, static_cast<unsigned>(w),
                           static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!im) return seen;
    long same = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(im, x, y);
            const uint32_t q = picture.at(x, y);
            const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                      b = static_cast<int>(p & 0xFF);
            const int qr = static_cast<int>((q >> 16) & 0xFF),
                      qg = static_cast<int>((q >> 8) & 0xFF), qb = static_cast<int>(q & 0xFF);
            const int diff = std::abs(r - qr) + std::abs(g - qg) + std::abs(b - qb);
            if (diff <= 6) ++same;
            // A comet's head, trail or fire: bright, and much brighter than
            // what the desktop has there.
            if (std::max({r, g, b}) >= 200 && (r + g + b) - (qr + qg + qb) >= 150) ++seen.lit;
        }
    }
    XDestroyImage(im);
    seen.sameFraction = static_cast<double>(same) / (static_cast<double>(w) * h);
    return seen;
}

int WaitComets(Display* dpy, const Image& picture, double timeoutMs, long minLit,
               bool overDesktop) {
    const char* where = overDesktop ? "over the desktop" : "in a night sky";
    const double start = Now();
    Seen seen;
    int looks = 0;
    for (;;) {
        seen = Look(dpy, picture);
        ++looks;
        const double elapsed = (Now() - start) * 1000.0;
        if (seen.lit >= minLit &&
            (overDesktop ? seen.sameFraction >= 0.5 : seen.sameFraction <= 0.02)) {
            std::printf("comets %s after %.0f ms: %ld lit pixels, %.1f%% desktop\n", where, elapsed,
                        seen.lit, seen.sameFraction * 100);
            return 0;
        }
        if (elapsed > timeoutMs) break;
        const timespec pause{0, 20'000'000};  // between looks, not a wait for a result
        nanosleep(&pause, nullptr);
    }
    std::printf(
        "no comets over the desktop within %.0f ms (%d looks; last: %ld lit pixels, "
        "%.1f%% desktop)\n",
        timeoutMs, looks, seen.lit, seen.sameFraction * 100);
    return 1;
}

int WaitDesktop(Display* dpy, const Image& picture, double timeoutMs) {
    const double start = Now();
    for (;;) {
        const Seen seen = Look(dpy, picture);
        const double elapsed = (Now() - start) * 1000.0;
        if (seen.sameFraction >= 0.999) {
            std::printf("the desktop is on the screen after %.0f ms\n", elapsed);
            return 0;
        }
        if (elapsed > timeoutMs) {
            std::printf("the screen is not the desktop within %.0f ms (%.1f%% of it)\n", timeoutMs,
                        seen.sameFraction * 100);
            return 1;
        }
        const timespec pause{0, 20'000'000};
        nanosleep(&pause, nullptr);
    }
}

// Whether the window's pixel at (x, y) is anything but black (the hack's
// night sky is dark blue, never black).
bool Drawn(Display* dpy, Window w, int x, int y) {
    XImage* im = XGetImage(dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!im) return false;
    const bool lit = (XGetPixel(im, 0, 0) & 0xFFFFFF) != 0;
    XDestroyImage(im);
    return lit;
}

// Waits up to timeoutMs for cond(); false on time-out.
template <class F>
bool WaitFor(double timeoutMs, F&& cond) {
    const double end = Now() + timeoutMs / 1000.0;
    for (;;) {
        if (cond()) return true;
        if (Now() > end) return false;
        const timespec pause{0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
}

int WindowLife(Display* dpy, char** hackArgv) {
    const int screen = DefaultScreen(dpy);
    const Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 40, 30, 200, 150, 0, 0,
                                         BlackPixel(dpy, screen));
    XMapWindow(dpy, w);
    XSync(dpy, False);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(w));
    std::vector<char*> args{hackArgv[0], const_cast<char*>("-root")};
    for (char** a = hackArgv + 1; *a; ++a) args.push_back(*a);
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XSCREENSAVER_WINDOW", id, 1);
        execv(args[0], args.data());
        _exit(127);
    }
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
        failures += !ok;
        return ok;
    };
    if (check(WaitFor(10000, [&] { return Drawn(dpy, w, 5, 5) && Drawn(dpy, w, 195, 145); }),
              "the hack fills the 200x150 window")) {
        XResizeWindow(dpy, w, 360, 270);
        XSync(dpy, False);
        check(WaitFor(5000, [&] { return Drawn(dpy, w, 355, 265); }),
              "after a resize to 360x270 it fills the new size");
    }
    XDestroyWindow(dpy, w);
    XSync(dpy, False);
    const double destroyed = Now();
    int status = 0;
    const bool ended = WaitFor(1000, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (ended) {
        std::printf("the hack ended %.1f ms after its window was destroyed\n",
                    (Now() - destroyed) * 1000);
        check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "it ended normally, with status 0");
    } else {
        check(false, "it ended within 1 s of its window's destruction");
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "window-life") {
        Display* dpy = XOpenDisplay(nullptr);
        if (!dpy) {
            std::fprintf(stderr, "kivo-x11-probe: cannot open the display\n");
            return 2;
        }
        const int status = WindowLife(dpy, argv + 2);
        XCloseDisplay(dpy);
        return status;
    }
    const std::string command = argc > 1 ? argv[1] : "";
    const bool screenshot = argc == 4 && std::string(argv[3]) == "--screenshot";
    if (!((command == "set-root" && (argc == 3 || screenshot)) ||
          (command == "wait-desktop" && argc == 4) ||
          ((command == "wait-comets" || command == "wait-night") && argc == 5))) {
        std::fprintf(stderr,
                     "usage: kivo-x11-probe set-root PICTURE.bmp [--screenshot]\n"
                     "       kivo-x11-probe wait-desktop PICTURE.bmp TIMEOUT_MS\n"
                     "       kivo-x11-probe wait-comets PICTURE.bmp TIMEOUT_MS MIN_LIT\n"
                     "       kivo-x11-probe wait-night PICTURE.bmp TIMEOUT_MS MIN_LIT\n"
                     "       kivo-x11-probe window-life HACK [ARGS...]\n");
        return 2;
    }
    Image picture;
    if (!LoadPicture(argv[2], picture)) return 2;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "kivo-x11-probe: cannot open the display\n");
        return 2;
    }
    if (!UsualVisual(dpy)) {
        std::fprintf(stderr, "kivo-x11-probe: the screen is not 24-bit TrueColor\n");
        XCloseDisplay(dpy);
        return 2;
    }
    int status = 2;
    if (command == "set-root") {
        status = SetRoot(dpy, picture, screenshot);
    } else if (command == "wait-desktop") {
        status = WaitDesktop(dpy, picture, std::atof(argv[3]));
    } else {
        status = WaitComets(dpy, picture, std::atof(argv[3]), std::atol(argv[4]),
                            command == "wait-comets");
    }
    XCloseDisplay(dpy);
    return status;
}

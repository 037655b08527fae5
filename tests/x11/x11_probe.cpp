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
//   kivo-x11-probe wait-monitors PICTURE.bmp TIMEOUT_MS MIN_LIT WxH+X+Y...
//       as wait-comets, for each monitor's rectangle at once: each shows
//       comets over its own part of the picture.
//   kivo-x11-probe compose OUT.bmp LEFT.bmp RIGHT.bmp
//       two desktops side by side, the right one mirrored.
//   kivo-x11-probe window-life HACK [ARGS...]
//       the preview's life: makes a small window, starts HACK with
//       XSCREENSAVER_WINDOW naming it and -root, waits until the hack has
//       filled it, makes it larger and waits until the hack fills the new
//       size, then destroys it: the hack must end by itself within 1 s.
//   kivo-x11-probe input-only HACK [ARGS...]
//       makes an InputOnly window, runs HACK -window-id with it, and prints
//       the hack's exit status ("exit N"), or kills it after 5 s ("hung").
//   kivo-x11-probe parse-colour SPEC
//       prints the colour as the X colour parser reads it, as #rrggbb.
//   kivo-x11-probe set-monitors WxH+X+Y...
//       makes each rectangle a RandR monitor (the first takes the screen's
//       output, the others none), as "xrandr --setmonitor" does.
// Prints what it saw on standard output.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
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

// A part of the screen.
struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};

// Compares the screen's `area` (the whole screen when empty) with the picture there.
Seen Look(Display* dpy, const Image& picture, Area area = {}) {
    const int screen = DefaultScreen(dpy);
    if (area.w <= 0 || area.h <= 0) {
        area = {0, 0, std::min(DisplayWidth(dpy, screen), picture.width()),
                std::min(DisplayHeight(dpy, screen), picture.height())};
    }
    const int w = area.w, h = area.h;
    Seen seen;
    XImage* im = XGetImage(dpy, RootWindow(dpy, screen), area.x, area.y, static_cast<unsigned>(w),
                           static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!im) return seen;
    long same = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(im, x, y);
            const uint32_t q = picture.at(area.x + x, area.y + y);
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

// Every area shows comets over its own part of the picture, at the same time.
int WaitMonitors(Display* dpy, const Image& picture, double timeoutMs, long minLit,
                 const std::vector<Area>& areas) {
    const double start = Now();
    std::vector<Seen> seen(areas.size());
    for (;;) {
        bool all = true;
        for (size_t i = 0; i < areas.size(); ++i) {
            seen[i] = Look(dpy, picture, areas[i]);
            all = all && seen[i].lit >= minLit && seen[i].sameFraction >= 0.5;
        }
        const double elapsed = (Now() - start) * 1000.0;
        if (all || elapsed > timeoutMs) {
            std::printf("%s after %.0f ms:\n",
                        all ? "comets over each monitor's own desktop" : "FAILED", elapsed);
            for (size_t i = 0; i < areas.size(); ++i) {
                std::printf("  monitor %dx%d+%d+%d: %ld lit pixels, %.1f%% its desktop\n",
                            areas[i].w, areas[i].h, areas[i].x, areas[i].y, seen[i].lit,
                            seen[i].sameFraction * 100);
            }
            return all ? 0 : 1;
        }
        const timespec pause{0, 50'000'000};
        nanosleep(&pause, nullptr);
    }
}

// Two desktops side by side, the second mirrored so that no part of it
// matches the first: what two monitors with pictures of their own show.
int Compose(const char* outPath, const Image& left, const Image& right) {
    Image both(left.width() + right.width(), std::max(left.height(), right.height()));
    for (int y = 0; y < both.height(); ++y) {
        for (int x = 0; x < both.width(); ++x) {
            uint32_t c = 0xFF000000u;
            if (x < left.width()) {
                if (y < left.height()) c = left.at(x, y);
            } else if (y < right.height()) {
                c = right.at(right.width() - 1 - (x - left.width()), y);
            }
            both.at(x, y) = c;
        }
    }
    std::string bytes;
    if (!kivo::image::EncodeBmp24(both.view(), bytes)) return 2;
    std::ofstream out(outPath, std::ios::binary);
    out << bytes;
    return out.good() ? 0 : 2;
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

int RunInInputOnly(Display* dpy, char** hackArgv) {
    const int screen = DefaultScreen(dpy);
    XSetWindowAttributes attributes{};
    const Window w = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, 300, 200, 0, 0, InputOnly,
                                   CopyFromParent, 0, &attributes);
    XMapWindow(dpy, w);
    XSync(dpy, False);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(w));
    std::vector<char*> args{hackArgv[0], const_cast<char*>("-window-id"), id};
    for (char** a = hackArgv + 1; *a; ++a) args.push_back(*a);
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (!WaitFor(5000, [&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        std::printf("hung\n");
        return 1;
    }
    std::printf("exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}

// RandR 1.5 monitors through libXrandr, loaded at run time: its runtime comes
// with the X libraries, its header package need not be installed.
struct MonitorInfo {  // XRRMonitorInfo
    Atom name;
    Bool primary;
    Bool automatic;
    int noutput;
    int x, y, width, height, mwidth, mheight;
    XID* outputs;
};

int SetMonitors(Display* dpy, char** specs) {
    void* lib = dlopen("libXrandr.so.2", RTLD_NOW);
    if (!lib) {
        std::printf("SKIP: libXrandr.so.2 cannot be loaded: %s\n", dlerror());
        return 77;
    }
    using GetMonitors = MonitorInfo* (*)(Display*, Window, Bool, int*);
    using FreeMonitors = void (*)(MonitorInfo*);
    using AllocateMonitor = MonitorInfo* (*)(Display*, int);
    using SetMonitor = void (*)(Display*, Window, MonitorInfo*);
    using QueryVersion = Status (*)(Display*, int*, int*);
    const auto getMonitors = reinterpret_cast<GetMonitors>(dlsym(lib, "XRRGetMonitors"));
    const auto freeMonitors = reinterpret_cast<FreeMonitors>(dlsym(lib, "XRRFreeMonitors"));
    const auto allocate = reinterpret_cast<AllocateMonitor>(dlsym(lib, "XRRAllocateMonitor"));
    const auto setMonitor = reinterpret_cast<SetMonitor>(dlsym(lib, "XRRSetMonitor"));
    const auto queryVersion = reinterpret_cast<QueryVersion>(dlsym(lib, "XRRQueryVersion"));
    int major = 0, minor = 0;
    if (!getMonitors || !freeMonitors || !allocate || !setMonitor || !queryVersion ||
        !queryVersion(dpy, &major, &minor) || major * 100 + minor < 105) {
        std::printf("SKIP: no RandR 1.5 monitors (server RandR %d.%d)\n", major, minor);
        return 77;
    }
    const Window root = DefaultRootWindow(dpy);
    // The screen's output, which the first monitor takes over from the automatic one.
    int count = 0;
    MonitorInfo* existing = getMonitors(dpy, root, False, &count);
    const XID output =
        existing && count > 0 && existing[0].noutput > 0 ? existing[0].outputs[0] : 0;
    if (existing) freeMonitors(existing);
    int made = 0;
    for (char** spec = specs; *spec; ++spec, ++made) {
        unsigned w = 0, h = 0;
        int x = 0, y = 0;
        if (std::sscanf(*spec, "%ux%u+%d+%d", &w, &h, &x, &y) != 4) {
            std::fprintf(stderr, "kivo-x11-probe: not WxH+X+Y: %s\n", *spec);
            return 2;
        }
        MonitorInfo* m = allocate(dpy, made == 0 && output ? 1 : 0);
        const std::string name = "KIVO-" + std::to_string(made);
        m->name = XInternAtom(dpy, name.c_str(), False);
        m->primary = made == 0;
        m->automatic = False;
        m->x = x;
        m->y = y;
        m->width = static_cast<int>(w);
        m->height = static_cast<int>(h);
        m->mwidth = static_cast<int>(w) * 254 / 960;  // at 96 dpi
        m->mheight = static_cast<int>(h) * 254 / 960;
        if (m->noutput) m->outputs[0] = output;
        setMonitor(dpy, root, m);
        XFree(m);
    }
    XSync(dpy, False);
    MonitorInfo* now = getMonitors(dpy, root, True, &count);
    std::printf("%d monitors:", count);
    for (int i = 0; i < count; ++i) {
        std::printf(" %dx%d+%d+%d", now[i].width, now[i].height, now[i].x, now[i].y);
    }
    std::printf("\n");
    if (now) freeMonitors(now);
    return count == made ? 0 : 1;
}

int ParseColour(Display* dpy, const char* spec) {
    XColor c{};
    if (!XParseColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), spec, &c)) {
        std::printf("unknown\n");
        return 1;
    }
    std::printf("#%02x%02x%02x\n", c.red >> 8, c.green >> 8, c.blue >> 8);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 &&
        (std::string(argv[1]) == "input-only" || std::string(argv[1]) == "parse-colour" ||
         std::string(argv[1]) == "set-monitors")) {
        Display* dpy = XOpenDisplay(nullptr);
        if (!dpy) {
            std::fprintf(stderr, "kivo-x11-probe: cannot open the display\n");
            return 2;
        }
        const std::string command = argv[1];
        const int status = command == "input-only"     ? RunInInputOnly(dpy, argv + 2)
                           : command == "parse-colour" ? ParseColour(dpy, argv[2])
                                                       : SetMonitors(dpy, argv + 2);
        XCloseDisplay(dpy);
        return status;
    }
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
    if (argc == 5 && std::string(argv[1]) == "compose") {
        Image left, right;
        if (!LoadPicture(argv[3], left) || !LoadPicture(argv[4], right)) return 2;
        return Compose(argv[2], left, right);
    }
    const std::string command = argc > 1 ? argv[1] : "";
    const bool screenshot = argc == 4 && std::string(argv[3]) == "--screenshot";
    if (!((command == "set-root" && (argc == 3 || screenshot)) ||
          (command == "wait-desktop" && argc == 4) ||
          ((command == "wait-comets" || command == "wait-night") && argc == 5) ||
          (command == "wait-monitors" && argc >= 6))) {
        std::fprintf(stderr,
                     "usage: kivo-x11-probe set-root PICTURE.bmp [--screenshot]\n"
                     "       kivo-x11-probe wait-desktop PICTURE.bmp TIMEOUT_MS\n"
                     "       kivo-x11-probe wait-comets PICTURE.bmp TIMEOUT_MS MIN_LIT\n"
                     "       kivo-x11-probe wait-night PICTURE.bmp TIMEOUT_MS MIN_LIT\n"
                     "       kivo-x11-probe wait-monitors PICTURE.bmp TIMEOUT_MS MIN_LIT "
                     "WxH+X+Y...\n"
                     "       kivo-x11-probe compose OUT.bmp LEFT.bmp RIGHT.bmp\n"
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
    } else if (command == "wait-monitors") {
        std::vector<Area> areas;
        for (int i = 5; i < argc; ++i) {
            Area a;
            if (std::sscanf(argv[i], "%dx%d+%d+%d", &a.w, &a.h, &a.x, &a.y) != 4) {
                std::fprintf(stderr, "kivo-x11-probe: not WxH+X+Y: %s\n", argv[i]);
                XCloseDisplay(dpy);
                return 2;
            }
            areas.push_back(a);
        }
        status = WaitMonitors(dpy, picture, std::atof(argv[3]), std::atol(argv[4]), areas);
    } else if (command == "wait-desktop") {
        status = WaitDesktop(dpy, picture, std::atof(argv[3]));
    } else {
        status = WaitComets(dpy, picture, std::atof(argv[3]), std::atol(argv[4]),
                            command == "wait-comets");
    }
    XCloseDisplay(dpy);
    return status;
}

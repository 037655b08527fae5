// kivo-comets: the comet show as an xscreensaver hack. This file is the X11
// shell: it picks the window as xscreensaver's hacks do, owns time, signals
// and X events, and hands each frame's changed rectangles to the presenter.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "renderer/shell.h"
#include "renderer/show/show.h"
#include "renderer/x11/desktop_x11.h"
#include "renderer/x11/options.h"
#include "renderer/x11/presenter_x11.h"
#include "renderer/x11/x_errors_x11.h"

namespace kivo::x11 {
namespace {

// The self-pipe that wakes the frame wait on SIGTERM or SIGINT.
int g_wakeFds[2] = {-1, -1};
volatile sig_atomic_t g_signal = 0;

void OnSignal(int sig) {
    g_signal = sig;
    const int saved = errno;
    const char byte = 1;
    // Nonblocking: a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t n = write(g_wakeFds[1], &byte, 1);
    errno = saved;
}

bool InstallSignals() {
    if (pipe2(g_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGTERM, &sa, nullptr) == 0 && sigaction(SIGINT, &sa, nullptr) == 0;
}

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The rectangles the last draw changed.
const std::vector<image::Rect>& FrameDamage(const show::Show& show) { return show.damage(); }

struct Target {
    Window window = None;
    bool own = false;  // created here: a toplevel that the user can close
    Atom deleteAtom = None;
};

// Why the hack cannot draw on a window of this visual, or nothing when it can:
// the presenter writes 24-bit colour through the visual's masks, which a
// colour-mapped or narrower visual does not have.
std::optional<std::string> VisualProblem(const XWindowAttributes& wa) {
    const Visual* v = wa.visual;
    static const char* const kClasses[] = {"StaticGray",  "GrayScale", "StaticColor",
                                           "PseudoColor", "TrueColor", "DirectColor"};
    const int cls = v->c_class;
    const std::string name = cls >= 0 && cls < 6 ? kClasses[cls] : "unknown";
    // Each mask one run of bits, none shared: the presenter scales a channel
    // into its run.
    auto run = [](unsigned long m) {
        if (!m) return false;
        while (!(m & 1)) m >>= 1;
        return (m & (m + 1)) == 0;
    };
    const bool masksOk = run(v->red_mask) && run(v->green_mask) && run(v->blue_mask) &&
                         !(v->red_mask & v->green_mask) && !(v->red_mask & v->blue_mask) &&
                         !(v->green_mask & v->blue_mask);
    if ((cls == TrueColor || cls == DirectColor) && (wa.depth == 24 || wa.depth == 32) && masksOk) {
        return std::nullopt;
    }
    return "cannot be drawn on: its visual is " + std::to_string(wa.depth) + "-bit " + name +
           "; the hack needs TrueColor or DirectColor at 24 or 32 bits (run the X server at "
           "depth 24)";
}

std::optional<Target> ChooseWindow(Display* dpy, const CommandLine& line,
                                   const EnvironmentWindow& environment, std::string& error) {
    Target t;
    const int screen = DefaultScreen(dpy);
    switch (line.mode) {
        case WindowMode::WindowId:
            t.window = static_cast<Window>(line.windowId);
            break;
        case WindowMode::Root:
            t.window =
                environment.id ? static_cast<Window>(*environment.id) : RootWindow(dpy, screen);
            break;
        case WindowMode::OwnWindow: {
            const int w = std::max(DisplayWidth(dpy, screen) / 2, 320);
            const int h = std::max(DisplayHeight(dpy, screen) / 2, 240);
            t.window = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0,
                                           static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                                           BlackPixel(dpy, screen), BlackPixel(dpy, screen));
            XStoreName(dpy, t.window, kProgramName);
            XClassHint hint{};
            hint.res_name = const_cast<char*>(kProgramName);
            hint.res_class = const_cast<char*>("KivoComets");
            XSetClassHint(dpy, t.window, &hint);
            t.deleteAtom = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
            XSetWMProtocols(dpy, t.window, &t.deleteAtom, 1);
            XSelectInput(dpy, t.window, KeyPressMask);
            XMapRaised(dpy, t.window);
            t.own = true;
            break;
        }
    }
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(t.window));
    auto refuse = [&](const std::string& why) {
        error = std::string("window ") + id + " " + why;
        if (t.own) XDestroyWindow(dpy, t.window);
        return std::nullopt;
    };
    TakeErrors();
    XWindowAttributes wa{};
    const Status ok = XGetWindowAttributes(dpy, t.window, &wa);
    XSync(dpy, False);
    if (!ok || TakeErrors().count) return refuse("does not exist");
    // An InputOnly window takes no pixels: every put would fail.
    if (wa.c_class == InputOnly) return refuse("is InputOnly: nothing can be drawn in it");
    if (const auto problem = VisualProblem(wa)) return refuse(*problem);
    // Destruction and size changes of a window that is not ours: several
    // clients may listen for these on one window.
    XSelectInput(
        dpy, t.window,
        wa.your_event_mask | StructureNotifyMask | ExposureMask | (t.own ? KeyPressMask : 0));
    XSync(dpy, False);
    if (TakeErrors().count) return refuse("does not exist");
    return t;
}

// Frames per second on the picture, drawn over each frame after it is sent.
class FpsOverlay {
public:
    FpsOverlay(Display* dpy, Window window) : dpy_(dpy), window_(window) {
        XGCValues v{};
        v.foreground = WhitePixel(dpy, DefaultScreen(dpy));
        v.background = BlackPixel(dpy, DefaultScreen(dpy));
        v.graphics_exposures = False;
        gc_ = XCreateGC(dpy, window, GCForeground | GCBackground | GCGraphicsExposures, &v);
        font_ = XLoadQueryFont(dpy, "fixed");
        if (font_) XSetFont(dpy, gc_, font_->fid);
    }
    ~FpsOverlay() {
        if (font_) XFreeFont(dpy_, font_);
        XFreeGC(dpy_, gc_);
    }
    FpsOverlay(const FpsOverlay&) = delete;
    FpsOverlay& operator=(const FpsOverlay&) = delete;

    void frame(double now) {
        ++frames_;
        if (now - since_ >= 1.0) {
            fps_ = frames_ / (now - since_);
            frames_ = 0;
            since_ = now;
        }
        char text[32];
        const int n = std::snprintf(text, sizeof text, "FPS: %.1f", fps_);
        const int ascent = font_ ? font_->ascent : 10;
        XDrawImageString(dpy_, window_, gc_, 10, 10 + ascent, text, n);
    }

private:
    Display* dpy_;
    Window window_;
    GC gc_;
    XFontStruct* font_ = nullptr;
    int frames_ = 0;
    double since_ = Now();
    double fps_ = 0;
};

uint64_t Seed() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return (static_cast<uint64_t>(ts.tv_sec) * 1000000007ull) ^
           (static_cast<uint64_t>(ts.tv_nsec) << 20) ^ static_cast<uint64_t>(getpid());
}

class Hack {
public:
    Hack(Display* dpy, const CommandLine& line, const show::ShowOptions& options,
         const Target& target, bool desktopAllowed)
        : dpy_(dpy),
          line_(line),
          options_(options),
          target_(target),
          desktopAllowed_(desktopAllowed) {}

    int run();
    long frames() const { return frames_; }  // drawn and sent so far

private:
    bool rebuild(int w, int h);
    void handleEvent(const XEvent& e);

    Display* dpy_;
    const CommandLine& line_;
    show::ShowOptions options_;
    Target target_;
    bool desktopAllowed_;

    std::unique_ptr<Presenter> presenter_;
    std::optional<show::Show> show_;
    std::unique_ptr<FpsOverlay> fps_;
    int width_ = 0, height_ = 0;
    int pendingW_ = 0, pendingH_ = 0;  // the size the window asks for
    bool fullFrame_ = true;            // the next frame goes out whole (exposed, new)
    bool quit_ = false;
    bool firstFrame_ = true;
    long frames_ = 0;
};

bool Hack::rebuild(int w, int h) {
    width_ = std::clamp(w, 1, show::Show::kMaxScreenSide);
    height_ = std::clamp(h, 1, show::Show::kMaxScreenSide);
    if (!presenter_->resize(width_, height_)) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, presenter_->why().c_str());
        return false;
    }
    if (line_.verbose && !presenter_->why().empty() && !presenter_->usingShm()) {
        std::fprintf(stderr, "%s: no shared memory: %s\n", kProgramName, presenter_->why().c_str());
    }
    show_.emplace(options_, width_, height_, Seed());
    std::string backdrop = "night backdrop";
    if (desktopAllowed_) {
        DesktopPicture desk = ReadSavedScreenshot(dpy_, target_.window, width_, height_);
        if (!desk.picture.empty()) show_->setBackground(desk.picture, desk.atX, desk.atY);
        backdrop = desk.detail;
    } else {
        backdrop += " (grabDesktopImages is off)";
    }
    if (line_.verbose) {
        std::fprintf(stderr, "%s: window 0x%lx %dx%d, %s, %s\n", kProgramName,
                     static_cast<unsigned long>(target_.window), width_, height_,
                     presenter_->usingShm() ? "MIT-SHM" : "XPutImage", backdrop.c_str());
    }
    fullFrame_ = true;
    return true;
}

void Hack::handleEvent(const XEvent& e) {
    switch (e.type) {
        case ConfigureNotify:
            if (e.xconfigure.window == target_.window) {
                pendingW_ = e.xconfigure.width;
                pendingH_ = e.xconfigure.height;
            }
            break;
        case Expose:
            if (e.xexpose.window == target_.window) fullFrame_ = true;
            break;
        case DestroyNotify:
            if (e.xdestroywindow.window == target_.window) quit_ = true;
            break;
        case ClientMessage:
            if (target_.own && static_cast<Atom>(e.xclient.data.l[0]) == target_.deleteAtom) {
                quit_ = true;
            }
            break;
        case KeyPress:
            if (target_.own) {
                char text[8] = {};
                KeySym sym = 0;
                XLookupString(const_cast<XKeyEvent*>(&e.xkey), text, sizeof text - 1, &sym,
                              nullptr);
                if (text[0] == 'q' || text[0] == 'Q' || text[0] == 3 || text[0] == 27) {
                    quit_ = true;
                }
            }
            break;
        default:
            break;
    }
}

int Hack::run() {
    XWindowAttributes wa{};
    if (!XGetWindowAttributes(dpy_, target_.window, &wa)) {
        std::fprintf(stderr, "%s: the window is gone\n", kProgramName);
        return 1;
    }
    presenter_ =
        std::make_unique<Presenter>(dpy_, target_.window, wa.visual, wa.depth, line_.useShm);
    if (line_.fps) fps_ = std::make_unique<FpsOverlay>(dpy_, target_.window);
    pendingW_ = wa.width;
    pendingH_ = wa.height;
    if (!rebuild(wa.width, wa.height)) return 1;

    double last = Now();
    double next = last;
    const int xfd = ConnectionNumber(dpy_);
    while (!quit_ && !g_signal) {
        while (XPending(dpy_) && !quit_) {
            XEvent e;
            XNextEvent(dpy_, &e);
            handleEvent(e);
        }
        if (WindowGone(target_.window)) quit_ = true;
        if (quit_ || g_signal) break;
        if ((pendingW_ != width_ || pendingH_ != height_) && pendingW_ > 0 && pendingH_ > 0) {
            if (!rebuild(pendingW_, pendingH_)) return 1;
        }

        const double now = Now();
        if (now >= next) {
            show_->step(renderer::StepSeconds(now - last));
            last = now;
            show_->draw(presenter_->frame());
            if (g_signal) break;  // a large frame takes a while: do not send it too
            if (fullFrame_) {
                presenter_->present({{0, 0, width_, height_}});
                fullFrame_ = false;
            } else {
                presenter_->present(FrameDamage(*show_));
            }
            if (fps_) fps_->frame(now);
            ++frames_;
            if (firstFrame_ && line_.verbose) {
                std::fprintf(stderr, "%s: drawing\n", kProgramName);
                firstFrame_ = false;
            }
            // Deadlines, not sleeps: the rate holds however long a frame took,
            // and a late frame does not bring a burst of catch-up frames.
            next = static_cast<double>(renderer::NextDeadline(
                       std::llround(next * 1e6), line_.delayMicros, std::llround(now * 1e6))) *
                   1e-6;
            continue;  // events that came meanwhile first
        }
        pollfd fds[2] = {{xfd, POLLIN, 0}, {g_wakeFds[0], POLLIN, 0}};
        const int waitMs = static_cast<int>(std::ceil((next - now) * 1000.0));
        XFlush(dpy_);
        if (poll(fds, 2, std::max(waitMs, 0)) < 0 && errno != EINTR) {
            std::perror("poll");
            return 1;
        }
        if (fds[0].revents & (POLLERR | POLLHUP)) return 0;  // the server went away
    }
    return 0;
}

// Ends the process by the signal that asked for it, as its sender expects to
// see, at once: no round trips to a server that may be busy. The server drops
// our windows and its hold on the shared memory when the connection closes,
// and the segment, marked for removal, goes with it.
[[noreturn]] void EndBySignal() {
    const int sig = g_signal;
    signal(sig, SIG_DFL);
    raise(sig);
    _exit(128 + sig);  // only if the signal was blocked
}

// $HOME, or the account's home folder when it is unset.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

[[noreturn]] int OnIoError(Display*) {
    // The connection is gone (the server ended): nothing to clean up that
    // the end of the process does not; the shared memory is already marked.
    _exit(0);
}

}  // namespace
}  // namespace kivo::x11

int main(int argc, char** argv) {
    using namespace kivo::x11;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    ParseResult parsed = ParseCommandLine(args);
    if (!parsed.ok()) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, parsed.error.c_str());
        return 2;
    }
    CommandLine& line = parsed.line;
    if (line.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (line.man) {
        std::fputs(ManPageText().c_str(), stdout);
        return 0;
    }
    EnvironmentWindow environment;
    if (line.mode == WindowMode::Root) {
        environment = ParseEnvironmentWindow(std::getenv("XSCREENSAVER_WINDOW"));
        if (!environment.error.empty()) {
            std::fprintf(stderr, "%s: %s\n", kProgramName, environment.error.c_str());
            return 2;
        }
    }

    kivo::settings::SettingsRecord base = HackDefaults();
    if (!line.settingsPath.empty()) {
        // The daemon starts hacks without a shell: "~/" is ours to expand.
        const std::string path = ExpandHome(line.settingsPath, HomeFolder());
        std::string error;
        const auto bytes = ReadSettingsFileBytes(path, error);
        const SettingsFileLoad load = LoadSettingsFile(path, bytes, error);
        if (!load.ok) std::fprintf(stderr, "%s\n", load.message.c_str());
        base = load.record;
    }

    if (!InstallSignals()) {
        std::perror("kivo-comets: signals");
        return 1;
    }
    Display* dpy = XOpenDisplay(line.display.empty() ? nullptr : line.display.c_str());
    if (!dpy) {
        std::fprintf(stderr, "%s: cannot open display \"%s\"\n", kProgramName,
                     line.display.empty() ? (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")
                                          : line.display.c_str());
        return 1;
    }
    InstallErrorHandler();
    XSetIOErrorHandler(OnIoError);
    // Colour names as every hack takes them: the server's colour database.
    const Colormap colormap = DefaultColormap(dpy, DefaultScreen(dpy));
    const std::string colourError =
        ResolveColourNames(line, [&](const std::string& name) -> std::optional<int32_t> {
            XColor c{};
            if (!XParseColor(dpy, colormap, name.c_str(), &c)) return std::nullopt;
            const int32_t packed = PackedFromX(c.red, c.green, c.blue);
            if (line.verbose) {
                std::fprintf(stderr, "%s: colour \"%s\" is %s\n", kProgramName, name.c_str(),
                             FormatColour(packed).c_str());
            }
            return packed;
        });
    if (!colourError.empty()) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, colourError.c_str());
        XCloseDisplay(dpy);
        return 2;
    }
    const kivo::show::ShowOptions options =
        kivo::show::OptionsFromSettings(ApplySettingOptions(line, base));

    int status = 1;
    std::string error;
    if (const auto target = ChooseWindow(dpy, line, environment, error)) {
        Hack hack(dpy, line, options, *target, UserAllowsDesktopImages());
        const double started = Now();
        status = hack.run();
        if (line.verbose) {
            std::fprintf(stderr, "%s: %ld frames in %.2f s\n", kProgramName, hack.frames(),
                         Now() - started);
        }
        if (g_signal) EndBySignal();
        if (target->own) XDestroyWindow(dpy, target->window);
    } else {
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.c_str());
    }
    XCloseDisplay(dpy);
    if (g_signal) EndBySignal();  // came during the start
    return status;
}

// What a platform shell gives the portable show, and what it gets back: the
// contract every shell (Kivocom.exe's Win32 windows, kivo-comets' X11 window,
// a memory-only one in the tests) implements. Portable: no platform headers.
//
// A shell provides, per screen:
//   - a frame buffer {pixels, width, height, pitch}, 0x00RRGGBB, that the
//     show draws into and that keeps its pixels from frame to frame;
//   - resize(w, h): a new frame buffer of that size (false when none);
//   - present(rects): puts those rectangles of the frame buffer on the
//     screen (the show's damage, or the whole frame after an expose).
// and, once, the frame loop: it owns time and the wait (messages, X events,
// signals) and calls FrameLoop::frame() when a deadline falls due. Time is
// the shell's: the loop takes elapsed seconds and never reads a clock.
#pragma once

#include <cstdint>
#include <vector>

#include "image/pixel_buffer.h"
#include "image/rect.h"
#include "renderer/show/show.h"

namespace kivo::renderer {

// Longest time one frame may advance the show: after a stall (a debugger, a
// suspended machine) the show goes on instead of fast-forwarding.
inline constexpr double kMaxStepSeconds = 0.25;

// The time a frame advances the show by, for `elapsed` seconds since the
// last one: clamped to 0..kMaxStepSeconds (NaN counts as 0).
double StepSeconds(double elapsed);

// Frame deadlines on a fixed grid `period` apart. After a frame made at
// `now` for `deadline`: the next deadline on the grid that lies ahead of now.
// Deadlines the frame was too late for are skipped (never made up in a burst
// of frames) and counted in *missed when given. Any unit: counter ticks or
// whole microseconds; period at least 1.
int64_t NextDeadline(int64_t deadline, int64_t period, int64_t now, int64_t* missed = nullptr);

// One screen's frame buffer and way to the display.
class Surface {
public:
    // Where the show draws; empty until resized.
    virtual image::PixelBuffer frame() const = 0;
    // A frame buffer of w x h; false when none could be made.
    virtual bool resize(int w, int h) = 0;
    // Puts `rects` (clipped to the frame) of the frame buffer on the screen.
    virtual void present(const std::vector<image::Rect>& rects) = 0;

protected:
    ~Surface() = default;
};

// Watches the frame loop: the diagnostics, and the shell's sound. Times are
// the watcher's own; every hook has a default that does nothing.
class FrameObserver {
public:
    // Every show has stepped; screen frames follow.
    virtual void stepped() {}
    // Screen `screen`'s show reported an impact in its own pixels.
    virtual void impact(int /*screen*/, const show::ImpactEvent& /*e*/) {}
    // Screen `screen` was drawn, then presented.
    virtual void drawn(int /*screen*/) {}
    virtual void presented(int /*screen*/) {}

protected:
    ~FrameObserver() = default;
};

// The screens of one shell and the one loop that steps them: every show on
// one clock, each screen presenting its own damage. Screens without a show
// (a dark window) are not listed here.
class FrameLoop {
public:
    // Neither is owned; both must outlive the loop (or be removed first).
    void add(show::Show& show, Surface& surface);
    void clear() { screens_.clear(); }
    size_t size() const { return screens_.size(); }

    // One frame, `elapsed` seconds after the last: every show steps by
    // StepSeconds(elapsed), then each is drawn into its surface and its
    // damage presented, screen by screen.
    void frame(double elapsed, FrameObserver* observer = nullptr);

private:
    struct Screen {
        show::Show* show;
        Surface* surface;
    };
    std::vector<Screen> screens_;
};

}  // namespace kivo::renderer

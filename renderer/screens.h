// Which monitors get a show: the renderer's decisions about the desk, apart
// from the calls that list the monitors. Mirrored monitors get one window, a
// monitor the show cannot cover gets the night painted straight onto its
// window, one the memory budget cannot hold a dark window, and each show gets
// its own seed. Portable: the Win32 shell lists the monitors and follows the
// plan, and compares the plan with the desk as it changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/rect.h"

namespace kivo::renderer {

struct Monitor {
    std::string device;  // the system's name for it (UTF-8), e.g. "\\.\DISPLAY2"
    image::Rect rect;    // virtual-screen pixels; the origin may be negative
    bool primary = false;
};

// What a monitor's show costs: its frame buffer, the show's backdrop and its
// copy with the scorch marks baked in, and the picture it starts from (the
// snapshot or the copy of the screen), each 4 bytes a pixel.
inline constexpr int kBuffersPerScreen = 4;
uint64_t ScreenBytes(int width, int height);
// The memory all shows together may take. The 32-bit renderer has 2 GB of
// address space (up to 4 GB when large-address-aware on a 64-bit system);
// this leaves room for the program, its libraries and a fragmented heap.
// One 8K monitor (7680 x 4320) takes about 530 MB.
inline constexpr uint64_t kScreenBudgetBytes = uint64_t{1536} << 20;

struct ScreenPlan {
    Monitor monitor;
    bool show = false;   // false: a window without a show, dark or ...
    bool night = false;  // ... the night backdrop, painted without a frame buffer
    std::string why;     // why no show, for the diagnostic file
};

struct DeskPlan {
    // The primary monitor first (when it has a window of its own), then the
    // others in the order listed.
    std::vector<ScreenPlan> screens;
    // The box around every screen: what the impacts' sound is panned across.
    image::Rect desk;
};

// The plan for `monitors` as the system lists them. Monitors without pixels
// are left out; none left stands for one primary monitor of primaryWidth x
// primaryHeight at (0, 0) (the primary screen's metrics, at least 1 x 1).
// Without a primary among them, the one at the origin (else the first) is
// the primary. A monitor equal to or inside another gets no window (of equal
// ones, the primary or else the first listed keeps its own); a partial
// overlap is covered twice. A monitor with a side beyond the show's largest
// screen gets the night backdrop and no show; each one, in the order above,
// whose ScreenBytes no longer fit in budgetBytes gets a dark window.
DeskPlan PlanDesk(const std::vector<Monitor>& monitors, int primaryWidth, int primaryHeight,
                  uint64_t budgetBytes = kScreenBudgetBytes);

// True when two plans give the same windows: the same monitors, in the same
// places and order, each with or without a show. The renderer compares the
// desk as it is now with the one its windows cover.
bool SameScreens(const DeskPlan& a, const DeskPlan& b);

// Screen `index`'s seed from the session's: the first screen keeps the
// session's own (one monitor plays as it always did), each other one a
// different, well-mixed seed, so that no two look alike.
uint64_t ScreenSeed(uint64_t sessionSeed, int index);

// Where the sound of an impact at virtual-screen x sits between the
// speakers: -0.7 (left) to 0.7 (right) across the desk's width, so an impact
// on the left monitor sounds from the left.
float ImpactPan(double deskX, const image::Rect& desk);

}  // namespace kivo::renderer

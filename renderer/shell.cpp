/*
 * Steps every listed show by one clamped time step and passes each show's impact events to the
 * observer with its screen index, then draws and presents each screen in turn. Also moves frame
 * deadlines along a fixed grid.
 */
#include "renderer/shell.h"

#include <algorithm>

namespace kivo::renderer {

double StepSeconds(double elapsed) {
    if (!(elapsed > 0)) return 0.0;  // NaN too
    return std::min(elapsed, kMaxStepSeconds);
}

int64_t NextDeadline(int64_t deadline, int64_t period, int64_t now, int64_t* missed) {
    // A period below 1 becomes 1, so the division below never divides by zero.
    period = std::max<int64_t>(period, 1);
    deadline += period;
    if (deadline <= now) {
        // Late: keep the grid's phase but skip to the first deadline ahead.
        const int64_t skip = (now - deadline) / period + 1;
        deadline += skip * period;
        if (missed) *missed += skip;
    }
    return deadline;
}

void FrameLoop::add(show::Show& show, Surface& surface) { screens_.push_back({&show, &surface}); }

void FrameLoop::frame(double elapsed, FrameObserver* observer) {
    const double dt = StepSeconds(elapsed);
    for (size_t i = 0; i < screens_.size(); ++i) {
        show::Show& show = *screens_[i].show;
        show.step(dt);
        for (const show::ImpactEvent& e : show.takeEvents()) {
            if (observer) observer->impact(static_cast<int>(i), e);
        }
    }
    if (observer) observer->stepped();
    for (size_t i = 0; i < screens_.size(); ++i) {
        const Screen& s = screens_[i];
        s.show->draw(s.surface->frame());
        if (observer) observer->drawn(static_cast<int>(i));
        s.surface->present(s.show->damage());
        if (observer) observer->presented(static_cast<int>(i));
    }
}

}  // namespace kivo::renderer

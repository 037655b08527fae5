// What the diagnostic file says of the frame loop: it watches the loop
// (renderer/shell.h's FrameObserver) and times each frame, its drawing and
// its presenting, and when every monitor was first covered. The loop runs the
// same without it.
#pragma once

#include <cstdint>
#include <functional>

#include "renderer/shell.h"
#include "renderer/win32/frame_clock_win32.h"
#include "renderer/win32/frame_stats.h"
#include "win32/stats_file_win32.h"

namespace kivo::renderer {

class LoopStats : public FrameObserver {
public:
    using ImpactSink = std::function<void(int screen, const show::ImpactEvent&)>;
    LoopStats(int64_t startTime, ImpactSink onImpact)
        : start_(startTime), onImpact_(std::move(onImpact)) {}

    // Before each frame, at the time it falls due.
    void BeginFrame(int64_t now) {
        frameStart_ = now;
        stats_.AddFrame(lastFrame_ ? TicksToSeconds(now - lastFrame_) * 1000.0 : -1.0);
        if (!firstFrame_) firstFrame_ = now;
        lastFrame_ = now;
        drawTicks_ = presentTicks_ = 0;
        mark_ = now;
    }
    // After each frame: every screen drawn and presented.
    void EndFrame() {
        drawCost_.AddFrame(TicksToSeconds(drawTicks_) * 1000.0);
        presentCost_.AddFrame(TicksToSeconds(presentTicks_) * 1000.0);
        if (!covered_) covered_ = Now();
    }
    // A pause: the next frame starts a new series of intervals.
    void Restart() { lastFrame_ = 0; }
    void LoopEnded(int64_t now) { end_ = now; }

    void impact(int screen, const show::ImpactEvent& e) override {
        if (onImpact_) onImpact_(screen, e);
    }
    void stepped() override { Lap(drawTicks_); }
    void drawn(int) override { Lap(drawTicks_); }
    void presented(int) override { Lap(presentTicks_); }

    // The loop's keys of the diagnostic file.
    void Write(win32::StatsFile& d) const {
        d.AddCount("frames", stats_.frames());
        d.AddNumber("startup_ms", Ms(firstFrame_));
        // From the start until every monitor was covered: every window
        // shown and the first frame presented.
        d.AddNumber("covered_ms", Ms(covered_));
        d.AddNumber("loop_ms",
                    firstFrame_ && end_ ? TicksToSeconds(end_ - firstFrame_) * 1000.0 : -1.0);
        d.AddNumber("teardown_ms", end_ ? TicksToSeconds(Now() - end_) * 1000.0 : -1.0);
        d.AddNumber("mean_interval_ms", stats_.meanMs());
        d.AddNumber("worst_interval_ms", stats_.worstMs());
        d.AddNumber("p95_interval_ms", stats_.PercentileMs(0.95));
        d.AddNumber("draw_mean_ms", drawCost_.meanMs());
        d.AddNumber("draw_p95_ms", drawCost_.PercentileMs(0.95));
        d.AddNumber("present_mean_ms", presentCost_.meanMs());
        d.AddNumber("present_p95_ms", presentCost_.PercentileMs(0.95));
    }

private:
    void Lap(int64_t& into) {
        const int64_t now = Now();
        into += now - mark_;
        mark_ = now;
    }
    double Ms(int64_t at) const { return at ? TicksToSeconds(at - start_) * 1000.0 : -1.0; }

    int64_t start_;
    ImpactSink onImpact_;
    FrameStats stats_;
    FrameStats drawCost_;     // step + draw, per frame, all screens
    FrameStats presentCost_;  // the blits to the windows, per frame, all screens
    int64_t frameStart_ = 0, mark_ = 0;
    int64_t drawTicks_ = 0, presentTicks_ = 0;
    int64_t firstFrame_ = 0;  // when the loop made its first frame
    int64_t lastFrame_ = 0;   // 0: the next frame starts a new interval series
    int64_t covered_ = 0;     // when the first frame was presented on every screen
    int64_t end_ = 0;         // when the loop ended
};

}  // namespace kivo::renderer

// Frame pacing for the renderer: frames fall due on a fixed grid of absolute
// deadlines (one refresh period apart), and the thread waits for the next one
// in a message wait, so input is handled at once and the window's picture is
// flushed to the screen once per frame. A late frame skips the deadlines it
// missed instead of hurrying through them.
#pragma once

#include <windows.h>

#include <cstdint>

#include "win32/handles_win32.h"

namespace kivo::renderer {

// QueryPerformanceCounter in its own units.
int64_t Now();
// Counter units per second.
int64_t TicksPerSecond();
double TicksToSeconds(int64_t ticks);

// The refresh rate of the primary display in Hz; 60 when the display does not
// say (0 or 1 mean "hardware default"), clamped to 24..500.
int DisplayRefreshHz();

class FrameClock {
public:
    FrameClock();
    ~FrameClock();
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    // True when the waitable timer could not be created at all; the clock then
    // waits with a message-wait timeout (millisecond steps).
    bool timerless() const { return !timer_; }
    bool highResolution() const { return highResolution_; }

    // Starts a grid of deadlines hz apart, the first one period from now.
    void Start(int hz);
    // Starts the grid again from now, e.g. after a pause: no catching up.
    void Restart();
    int64_t period() const { return period_; }
    int64_t deadline() const { return deadline_; }
    bool Due(int64_t now) const { return now >= deadline_; }
    // After a frame was made at `now`: the next deadline on the grid that lies
    // ahead of now (missed ones are skipped).
    void Advance(int64_t now);
    // Deadlines skipped because a frame came too late for them.
    int64_t missed() const { return missed_; }

    // Waits until the deadline, a message arrives, or one of `extra` (up to
    // MAXIMUM_WAIT_OBJECTS - 1 handles) is signalled. With untilDeadline false
    // it waits for messages and `extra` only (paused). Returns the result of
    // MsgWaitForMultipleObjectsEx.
    DWORD Wait(const HANDLE* extra, DWORD extraCount, bool untilDeadline);

private:
    win32::UniqueHandle timer_;
    bool highResolution_ = false;
    bool raisedTimerResolution_ = false;
    int64_t period_ = 0;
    int64_t deadline_ = 0;
    int64_t missed_ = 0;
};

}  // namespace kivo::renderer

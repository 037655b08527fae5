// Waitable-timer pacing. The timer is armed relative to the counter's reading
// just before the wait, so its own rounding never accumulates: the deadlines
// stay on the grid.
#include "renderer/win32/frame_clock_win32.h"

#include <algorithm>

#include "renderer/shell.h"
#include "renderer/win32/winmm_win32.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace kivo::renderer {

int64_t Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);  // cannot fail on XP and later
    return t.QuadPart;
}

int64_t TicksPerSecond() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? f.QuadPart : int64_t{1000000};
    }();
    return frequency;
}

double TicksToSeconds(int64_t ticks) {
    return static_cast<double>(ticks) / static_cast<double>(TicksPerSecond());
}

int DisplayRefreshHz() {
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return 60;
    const int hz = static_cast<int>(mode.dmDisplayFrequency);
    if (hz <= 1) return 60;
    return std::clamp(hz, 24, 500);
}

FrameClock::FrameClock() {
    timer_.reset(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS));
    if (timer_) {
        highResolution_ = true;
        return;
    }
    // Older systems reject the flag: a plain timer, with the system timer
    // resolution raised so that it does not round up to 15.6 ms steps.
    timer_.reset(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
    const Winmm* mm = SystemWinmm();
    raisedTimerResolution_ = mm && mm->timeBeginPeriod(1) == TIMERR_NOERROR;
}

FrameClock::~FrameClock() {
    if (raisedTimerResolution_) SystemWinmm()->timeEndPeriod(1);
}

void FrameClock::Start(int hz) {
    period_ = std::max<int64_t>(1, TicksPerSecond() / std::max(hz, 1));
    Restart();
}

void FrameClock::Restart() { deadline_ = Now() + period_; }

void FrameClock::Advance(int64_t now) {
    deadline_ = NextDeadline(deadline_, period_, now, &missed_);
}

DWORD FrameClock::Wait(const HANDLE* extra, DWORD extraCount, bool untilDeadline) {
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    DWORD count = 0;
    DWORD timeoutMs = INFINITE;
    if (untilDeadline) {
        const int64_t remaining = deadline_ - Now();
        if (remaining <= 0) {
            timeoutMs = 0;  // still wait once: it flushes the window's picture
        } else if (timer_) {
            LARGE_INTEGER due;
            // Negative: relative, in 100 ns units.
            due.QuadPart =
                -std::max<int64_t>(1, static_cast<int64_t>(TicksToSeconds(remaining) * 1e7));
            if (SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE)) {
                handles[count++] = timer_.get();
            } else {
                timeoutMs = static_cast<DWORD>(TicksToSeconds(remaining) * 1000.0) + 1;
            }
        } else {
            timeoutMs = static_cast<DWORD>(TicksToSeconds(remaining) * 1000.0) + 1;
        }
    }
    for (DWORD i = 0; i < extraCount && count < MAXIMUM_WAIT_OBJECTS - 1; ++i) {
        handles[count++] = extra[i];
    }
    return MsgWaitForMultipleObjectsEx(count, handles, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

}  // namespace kivo::renderer

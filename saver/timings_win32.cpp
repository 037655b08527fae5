/*
 * Records how long the session's steps take and writes the figures to a file. Its path comes from
 * the KIVO_SAVER_TIMINGS environment variable. Each step does nothing when enabled() is false.
 * Calls follow the session's order: SnapshotStarted comes before SnapshotCaptured and
 * SnapshotSaved, RendererStarting before RendererStarted, and RendererStarted before
 * RendererEnded, which writes the file.
 */
#include "saver/timings_win32.h"

namespace kivo::saver {

double NowMs() {
    // The counter frequency is fixed while the system runs, so it is read once, on the first call,
    // and kept as milliseconds per tick.
    static const double msPerTick = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1000.0 / static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * msPerTick;
}

long long FileTimeTicks(const FILETIME& t) {
    // FILETIME counts 100-ns ticks in two 32-bit halves. They are joined as unsigned, so a low
    // word with its top bit set is not sign-extended.
    return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                  t.dwLowDateTime);
}

double OwnCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    // Kernel plus user time, both in 100-ns ticks, divided by 10,000 gives milliseconds. For
    // example, 25,000,000 ticks is 2,500 ms. A failed query gives 0.
    return static_cast<double>(FileTimeTicks(kernel) + FileTimeTicks(user)) / 10000.0;
}

SessionTimings& SessionTimings::Get() {
    static SessionTimings timings;
    return timings;
}

SessionTimings::SessionTimings()
    : path_(win32::StatsFile::PathFromEnvironment(L"KIVO_SAVER_TIMINGS")) {}

void SessionTimings::SnapshotStarted() {
    if (enabled()) snapshotStart_ = NowMs();
}

void SessionTimings::SnapshotCaptured() {
    if (enabled()) figures_.AddNumber("snapshot_capture_ms", NowMs() - snapshotStart_);
}

void SessionTimings::SnapshotSaved(double encodeMs, double writeMs) {
    if (!enabled()) return;
    figures_.AddNumber("snapshot_encode_ms", encodeMs);
    figures_.AddNumber("snapshot_write_ms", writeMs);
    figures_.AddNumber("snapshot_total_ms", NowMs() - snapshotStart_);
}

void SessionTimings::RendererStarting() {
    if (enabled()) launchStart_ = NowMs();
}

void SessionTimings::RendererStarted(HANDLE renderer) {
    if (!enabled()) return;
    figures_.AddNumber("renderer_launch_ms", NowMs() - launchStart_);
    FILETIME ourStart, rendererStart, exited, kernel, user;
    if (GetProcessTimes(GetCurrentProcess(), &ourStart, &exited, &kernel, &user) &&
        GetProcessTimes(renderer, &rendererStart, &exited, &kernel, &user)) {
        AddTime("renderer_start_time", rendererStart);
        figures_.AddNumber(
            "process_start_to_renderer_start_ms",
            static_cast<double>(FileTimeTicks(rendererStart) - FileTimeTicks(ourStart)) / 10000.0);
    }
    waitStart_ = NowMs();
    cpuAtWaitStart_ = OwnCpuMs();
}

void SessionTimings::RendererEnded(HANDLE renderer, int wakes) {
    if (!enabled()) return;
    FILETIME now, created, exited, kernel, user;
    // The moment the end was noticed. Minus the renderer's exit time, with the 100-ns ticks
    // divided by 10,000, it gives the delay in milliseconds.
    GetSystemTimePreciseAsFileTime(&now);
    if (GetProcessTimes(renderer, &created, &exited, &kernel, &user)) {
        AddTime("renderer_exit_time", exited);
        figures_.AddNumber(
            "end_noticed_after_renderer_exit_ms",
            static_cast<double>(FileTimeTicks(now) - FileTimeTicks(exited)) / 10000.0);
    }
    figures_.AddNumber("wait_ms", NowMs() - waitStart_);
    figures_.AddNumber("wait_cpu_ms", OwnCpuMs() - cpuAtWaitStart_);
    figures_.AddCount("wait_wakes", wakes);
    figures_.Write(path_);
}

void SessionTimings::AddTime(const char* name, const FILETIME& time) {
    figures_.AddCount(name, FileTimeTicks(time));
}

}  // namespace kivo::saver

#include "saver/timings_win32.h"

#include <cstdio>

#include "win32/handles_win32.h"

namespace kivo::saver {

double NowMs() {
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
    return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                  t.dwLowDateTime);
}

double OwnCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    return static_cast<double>(FileTimeTicks(kernel) + FileTimeTicks(user)) / 10000.0;
}

SessionTimings& SessionTimings::Get() {
    static SessionTimings timings;
    return timings;
}

SessionTimings::SessionTimings() {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(L"KIVO_SAVER_TIMINGS", buffer, MAX_PATH * 2);
    if (n > 0 && n < MAX_PATH * 2) path_.assign(buffer, n);
}

void SessionTimings::SnapshotStarted() {
    if (enabled()) snapshotStart_ = NowMs();
}

void SessionTimings::SnapshotCaptured() {
    if (enabled()) Add("snapshot_capture_ms", NowMs() - snapshotStart_);
}

void SessionTimings::SnapshotSaved(double encodeMs, double writeMs) {
    if (!enabled()) return;
    Add("snapshot_encode_ms", encodeMs);
    Add("snapshot_write_ms", writeMs);
    Add("snapshot_total_ms", NowMs() - snapshotStart_);
}

void SessionTimings::RendererStarting() {
    if (enabled()) launchStart_ = NowMs();
}

void SessionTimings::RendererStarted(HANDLE renderer) {
    if (!enabled()) return;
    Add("renderer_launch_ms", NowMs() - launchStart_);
    FILETIME ourStart, rendererStart, exited, kernel, user;
    if (GetProcessTimes(GetCurrentProcess(), &ourStart, &exited, &kernel, &user) &&
        GetProcessTimes(renderer, &rendererStart, &exited, &kernel, &user)) {
        AddTime("renderer_start_time", rendererStart);
        Add("process_start_to_renderer_start_ms",
            static_cast<double>(FileTimeTicks(rendererStart) - FileTimeTicks(ourStart)) / 10000.0);
    }
    waitStart_ = NowMs();
    cpuAtWaitStart_ = OwnCpuMs();
}

void SessionTimings::RendererEnded(HANDLE renderer, int wakes) {
    if (!enabled()) return;
    FILETIME now, created, exited, kernel, user;
    GetSystemTimePreciseAsFileTime(&now);
    if (GetProcessTimes(renderer, &created, &exited, &kernel, &user)) {
        AddTime("renderer_exit_time", exited);
        Add("end_noticed_after_renderer_exit_ms",
            static_cast<double>(FileTimeTicks(now) - FileTimeTicks(exited)) / 10000.0);
    }
    Add("wait_ms", NowMs() - waitStart_);
    Add("wait_cpu_ms", OwnCpuMs() - cpuAtWaitStart_);
    Add("wait_wakes", wakes);
    Write();
}

void SessionTimings::Add(const char* name, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", value);
    values_.emplace_back(name, text);
}

void SessionTimings::AddTime(const char* name, const FILETIME& time) {
    values_.emplace_back(name, std::to_string(FileTimeTicks(time)));
}

void SessionTimings::Write() const {
    std::string text;
    for (const auto& [name, value] : values_) text += name + " " + value + "\r\n";
    text += "\r\n";
    win32::FileHandle file(CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;  // a benchmark's figures only: the session goes on without them
    DWORD written = 0;
    WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace kivo::saver

#include "saver/timings_win32.h"

#include <cstdio>

#include "forms/handles_win32.h"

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

Timings& Timings::Get() {
    static Timings timings;
    return timings;
}

Timings::Timings() {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(L"KIVO_SAVER_TIMINGS", buffer, MAX_PATH * 2);
    if (n > 0 && n < MAX_PATH * 2) path_.assign(buffer, n);
}

void Timings::Add(const char* name, double value) {
    if (!enabled()) return;
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", value);
    values_.emplace_back(name, text);
}

void Timings::AddTime(const char* name, const FILETIME& time) {
    if (enabled()) values_.emplace_back(name, std::to_string(FileTimeTicks(time)));
}

void Timings::Write() const {
    if (!enabled()) return;
    std::string text;
    for (const auto& [name, value] : values_) text += name + " " + value + "\r\n";
    text += "\r\n";
    win32::UniqueHandle file(CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace kivo::saver

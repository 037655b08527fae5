#include "win32/stats_file_win32.h"

#include <algorithm>
#include <cstdio>

#include "win32/replace_file_win32.h"

namespace kivo::win32 {

void StatsFile::Add(std::string_view key, std::string_view value) {
    std::string clean(value);
    std::replace(clean.begin(), clean.end(), '\n', ' ');
    std::replace(clean.begin(), clean.end(), '\r', ' ');
    text_.append(key);
    text_ += '=';
    text_ += clean;
    text_ += "\r\n";
}

void StatsFile::AddCount(std::string_view key, long long value) { Add(key, std::to_string(value)); }

void StatsFile::AddNumber(std::string_view key, double value) {
    char text[512];
    std::snprintf(text, sizeof(text), "%.3f", value);
    Add(key, text);
}

std::wstring StatsFile::PathFromEnvironment(const wchar_t* name) {
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD n = GetEnvironmentVariableW(name, path, MAX_PATH * 2);
    return n > 0 && n < MAX_PATH * 2 ? std::wstring(path, n) : std::wstring();
}

void StatsFile::Write(const std::wstring& path) const {
    // The result is not looked at: the figures are for a reader who may ask
    // again, and the program's work does not depend on them.
    ReplaceFileWith(path, text_.data(), text_.size());
}

}  // namespace kivo::win32

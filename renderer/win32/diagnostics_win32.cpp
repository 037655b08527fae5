#include "renderer/win32/diagnostics_win32.h"

#include <algorithm>
#include <cstdio>

#include "win32/error_text_win32.h"
#include "win32/replace_file_win32.h"

namespace kivo::renderer {

std::string Utf8(std::wstring_view w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string s(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                            nullptr);
    }
    return s;
}

std::string ErrorDetail(DWORD code) {
    const std::wstring text = win32::ErrorText(code);
    return "error " + std::to_string(code) + (text.empty() ? "" : " (" + Utf8(text) + ")");
}

void Diagnostics::Add(const char* key, std::string_view value) {
    std::string clean(value);
    std::replace(clean.begin(), clean.end(), '\n', ' ');
    std::replace(clean.begin(), clean.end(), '\r', ' ');
    text_ += std::string(key) + "=" + clean + "\r\n";
}

void Diagnostics::AddCount(const char* key, long long value) { Add(key, std::to_string(value)); }

void Diagnostics::AddNumber(const char* key, double value) {
    char text[512];
    std::snprintf(text, sizeof(text), "%.3f", value);
    Add(key, text);
}

std::wstring Diagnostics::PathFromEnvironment() {
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD n = GetEnvironmentVariableW(L"KIVO_RENDERER_STATS", path, MAX_PATH * 2);
    return n > 0 && n < MAX_PATH * 2 ? std::wstring(path, n) : std::wstring();
}

void Diagnostics::Write(const std::wstring& path) const {
    // The result is not looked at: the show's end does not depend on it.
    win32::ReplaceFileWith(path, text_.data(), text_.size());
}

}  // namespace kivo::renderer

/*
 * Turns Win32 wide text and error codes into UTF-8 strings for the diagnostic file; ErrorDetail
 * uses Utf8 on the system's message text.
 */
#include "renderer/win32/diagnostics_win32.h"

#include <algorithm>

#include "win32/error_text_win32.h"

namespace kivo::renderer {

std::string Utf8(std::wstring_view w) {
    if (w.empty()) return {};
    // A first call without a buffer returns the byte count; 0 means failure, and that gives an
    // empty string.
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
    const std::wstring text = win32::ErrorText(code, {});
    return "error " + std::to_string(code) + (text.empty() ? "" : " (" + Utf8(text) + ")");
}

}  // namespace kivo::renderer

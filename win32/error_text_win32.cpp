/*
 * Asks FormatMessageW for the system's text for a Win32 code, lets it allocate the buffer, then
 * trims the trailing line break, blanks and, if asked, full stops, and falls back to the caller's
 * text when nothing is left.
 */
#include "win32/error_text_win32.h"

#include "win32/handles_win32.h"

namespace kivo::win32 {

std::wstring ErrorText(DWORD code, std::wstring_view fallback, TextEnd end) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // Frees the LocalAlloc'd buffer on every return.
    const LocalPtr<wchar_t> owned(buffer);
    std::wstring text = length != 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
    const bool dropStop = end == TextEnd::DropFullStop;
    // For example, "Access is denied.\r\n" becomes "Access is denied" under DropFullStop.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             (dropStop && text.back() == L'.'))) {
        text.pop_back();
    }
    if (text.empty()) text = fallback;
    return text;
}

}  // namespace kivo::win32

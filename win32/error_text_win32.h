// The system's wording of a Win32 error code, for reports and diagnostics:
// the one place either program asks the system for it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kivo::win32 {

// What to drop from the end of the system's text besides its line break: a
// text that goes on inside a sentence ("... (Access denied).") loses its full
// stop too.
enum class TextEnd { KeepFullStop, DropFullStop };

// The system's text for `code` on one line, without the line break (and
// blanks) FormatMessage ends it with; `fallback` when the system has no text
// for it. Each caller says what stands in its sentence then ("system error 5",
// "Unknown error", or nothing).
std::wstring ErrorText(DWORD code, std::wstring_view fallback, TextEnd end = TextEnd::KeepFullStop);

}  // namespace kivo::win32

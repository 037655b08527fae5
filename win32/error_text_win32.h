// The system's wording of a Win32 error code, for reports and diagnostics.
#pragma once

#include <windows.h>

#include <string>

namespace kivo::win32 {

// What to drop from the end of the system's text besides its line break: a
// text that goes on inside a sentence ("... (Access denied).") loses its full
// stop too.
enum class TextEnd { KeepFullStop, DropFullStop };

// The system's text for `code` on one line, without the line break (and
// blanks) FormatMessage ends it with. Empty when the system has no text for it.
std::wstring ErrorText(DWORD code, TextEnd end = TextEnd::KeepFullStop);

}  // namespace kivo::win32

// The run mode and the preview pane's handle, worked out from the command
// line that the host passes to a screen saver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kivo::app {

enum class RunMode { Configure, ScreenSaver, Preview };

// "rmConfigure", "rmScreenSaver" or "rmPreview".
std::wstring_view RunModeName(RunMode mode);

// The argument part of a full process command line: the text after the
// program's own path (quoted or not) and the blanks that follow it.
std::wstring_view ArgumentPart(std::wstring_view fullCommandLine);

// Spaces (only U+0020) trimmed from both ends, then upper-cased.
std::wstring NormaliseCommandLine(std::wstring_view arguments);

// "/C" configure, "/S" screen saver, "/P" preview, by the first two
// characters of the normalised line; anything else is screen-saver mode.
RunMode SelectRunMode(std::wstring_view normalised);

struct ParentHandle {
    enum class Error { None, TypeMismatch, Overflow };
    Error error = Error::None;
    int32_t value = 0;
    std::wstring digits;  // the digit tail that was converted
};

// The decimal digits at the end of the line, as a signed 32-bit window
// handle: "/P 1234", "/P:1234" and "/P1234" all give 1234; "/P 12 34" gives
// 34. No digit tail is a type mismatch; a value above 2147483647 overflows.
ParentHandle ParentHandleFromCommandLine(std::wstring_view normalised);

}  // namespace kivo::app

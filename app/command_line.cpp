/*
 * Turns the command line that the host passes into a run mode and, for preview, a parent window
 * handle. ArgumentPart drops the program's own path. NormaliseCommandLine trims spaces and
 * upper-cases ASCII letters. SelectRunMode must be given that normalised text, because it compares
 * against upper-case keys only. ParentHandleFromCommandLine then reads the digit run at the end of
 * the same text.
 */
#include "app/command_line.h"

namespace kivo::app {

std::wstring_view RunModeName(RunMode mode) {
    switch (mode) {
        case RunMode::Configure:
            return L"rmConfigure";
        case RunMode::Preview:
            return L"rmPreview";
        case RunMode::ScreenSaver:
            break;
    }
    // Any value not matched above also ends here, so it gets the screen-saver name, as
    // SelectRunMode's default does.
    return L"rmScreenSaver";
}

std::wstring_view ArgumentPart(std::wstring_view line) {
    size_t i = 0;
    if (!line.empty() && line[0] == L'"') {
        const size_t close = line.find(L'"', 1);
        // With no closing quote, the whole line is taken as the path and the argument part is
        // empty.
        i = close == std::wstring_view::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
    }
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    return line.substr(i);
}

std::wstring NormaliseCommandLine(std::wstring_view arguments) {
    const size_t first = arguments.find_first_not_of(L' ');
    if (first == std::wstring_view::npos) return {};
    const size_t last = arguments.find_last_not_of(L' ');
    // last cannot be npos here, since first already found a non-space character.
    std::wstring text(arguments.substr(first, last - first + 1));
    // Only ASCII letters matter to the mode key and the digit scan.
    for (wchar_t& ch : text) {
        if (ch >= L'a' && ch <= L'z') ch = static_cast<wchar_t>(ch - L'a' + L'A');
    }
    return text;
}

RunMode SelectRunMode(std::wstring_view normalised) {
    // substr clamps at the end, so a one-character line such as "/" is compared whole and falls
    // through to screen-saver mode.
    const std::wstring_view key = normalised.substr(0, 2);
    if (key == L"/C") return RunMode::Configure;
    if (key == L"/S") return RunMode::ScreenSaver;
    if (key == L"/P") return RunMode::Preview;
    return RunMode::ScreenSaver;
}

ParentHandle ParentHandleFromCommandLine(std::wstring_view normalised) {
    // Trim again: the caller may pass a line that was not normalised.
    const size_t first = normalised.find_first_not_of(L' ');
    const size_t last = normalised.find_last_not_of(L' ');
    const std::wstring_view text = first == std::wstring_view::npos
                                       ? std::wstring_view{}
                                       : normalised.substr(first, last - first + 1);
    size_t i = text.size();
    while (i > 0 && text[i - 1] >= L'0' && text[i - 1] <= L'9') --i;

    ParentHandle result;
    result.digits = std::wstring(text.substr(i));
    if (result.digits.empty()) {
        result.error = ParentHandle::Error::TypeMismatch;
        return result;
    }
    int64_t value = 0;
    for (wchar_t ch : result.digits) {
        value = value * 10 + (ch - L'0');
        // Checked after each digit, so the int64 never grows past 2147483647 * 10 + 9.
        // "2147483648" fails only at its last digit, and leading zeros cost nothing.
        if (value > INT32_MAX) {
            result.error = ParentHandle::Error::Overflow;
            return result;
        }
    }
    result.value = static_cast<int32_t>(value);
    return result;
}

}  // namespace kivo::app

// The renderer's diagnostic file: "key=value" lines, one per figure, written
// whole (or not at all) when the environment variable KIVO_RENDERER_STATS
// names a file. The show never depends on it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kivo::renderer {

// Wide text as UTF-8, for the file.
std::string Utf8(std::wstring_view text);
// A Win32 error as the file states it: "error N (the system's text)".
std::string ErrorDetail(DWORD code);

class Diagnostics {
public:
    // A line "key=value"; line breaks in the value become spaces.
    void Add(const char* key, std::string_view value);
    void AddCount(const char* key, long long value);
    // Three decimals.
    void AddNumber(const char* key, double value);

    const std::string& text() const { return text_; }

    // The file KIVO_RENDERER_STATS names; empty when it names none.
    static std::wstring PathFromEnvironment();
    // Writes the lines to `path` through a temporary file, so a reader sees
    // the whole file or none. Best effort: a failure leaves nothing behind and
    // is not reported.
    void Write(const std::wstring& path) const;

private:
    std::string text_;
};

}  // namespace kivo::renderer

// A diagnostic file of figures, one "key=value" line each, written whole (or
// not at all) to the file an environment variable names: the renderer's
// statistics (KIVO_RENDERER_STATS) and the launcher's session timings
// (KIVO_SAVER_TIMINGS), which tests and benchmarks read. Neither program ever
// depends on it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kivo::win32 {

class StatsFile {
public:
    // A line "key=value"; line breaks in the value become spaces.
    void Add(std::string_view key, std::string_view value);
    void AddCount(std::string_view key, long long value);
    // Three decimals.
    void AddNumber(std::string_view key, double value);

    const std::string& text() const { return text_; }

    // The file the environment variable `name` names; empty when it names none.
    static std::wstring PathFromEnvironment(const wchar_t* name);
    // Replaces `path` with the lines, through a temporary file, so a reader
    // sees the whole file or none. Best effort: a failure leaves nothing
    // behind and is not reported.
    void Write(const std::wstring& path) const;

private:
    std::string text_;
};

}  // namespace kivo::win32

// Timing diagnostics of a screen-saver session, for the benchmarks. Written
// only when the environment variable KIVO_SAVER_TIMINGS names a file; a
// normal session measures (a few clock reads) but writes nothing.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace kivo::saver {

// Milliseconds on the performance counter.
double NowMs();
// This process's CPU time (user + kernel) so far, in milliseconds.
double OwnCpuMs();
// FILETIME as a count of 100 ns units.
long long FileTimeTicks(const FILETIME& t);

class Timings {
public:
    // The session's one instance; reads the environment the first time.
    static Timings& Get();

    bool enabled() const { return !path_.empty(); }
    void Add(const char* name, double value);
    // A FILETIME, as a whole number of 100 ns units (a double would round it).
    void AddTime(const char* name, const FILETIME& time);
    // Appends "name value" lines and an empty line to the file, so several
    // sessions can share one file. Does nothing when not enabled.
    void Write() const;

private:
    Timings();
    std::wstring path_;
    std::vector<std::pair<std::string, std::string>> values_;
};

}  // namespace kivo::saver

// Timing diagnostics of a screen-saver session, for the benchmarks
// (scripts/bench-saver.sh). One object follows the session's milestones; it
// measures and writes only when the environment variable KIVO_SAVER_TIMINGS
// names a file, and a normal session pays one environment read for it. The
// file holds the last session's figures as "key=value" lines
// (win32::StatsFile).
#pragma once

#include <windows.h>

#include <string>

#include "win32/stats_file_win32.h"

namespace kivo::saver {

// Milliseconds on the performance counter.
double NowMs();
// This process's CPU time (user + kernel) so far, in milliseconds.
double OwnCpuMs();
// FILETIME as a count of 100 ns units.
long long FileTimeTicks(const FILETIME& t);

class SessionTimings {
public:
    // The session's one instance; reads the environment the first time.
    static SessionTimings& Get();

    // The snapshot: started, the screen copied, the file written (the
    // encode and write times as the save measured them).
    void SnapshotStarted();
    void SnapshotCaptured();
    void SnapshotSaved(double encodeMs, double writeMs);
    // The renderer: about to be started, started (the wait begins), and its
    // end noticed after `wakes` wakes of the wait. The last one writes the
    // session's figures.
    void RendererStarting();
    void RendererStarted(HANDLE renderer);
    void RendererEnded(HANDLE renderer, int wakes);

private:
    SessionTimings();
    bool enabled() const { return !path_.empty(); }
    // A FILETIME, as a whole number of 100 ns units (a double would round it).
    void AddTime(const char* name, const FILETIME& time);

    std::wstring path_;
    win32::StatsFile figures_;
    double snapshotStart_ = 0;
    double launchStart_ = 0;
    double waitStart_ = 0;
    double cpuAtWaitStart_ = 0;
};

}  // namespace kivo::saver

// What phase_probe.dll records inside a program that dialog_bench starts, in
// a named shared section the benchmark creates: when the program passed each
// phase of its start-up, the wineserver's request count then, and the
// windows it had made and the paints it had handled by then.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace kivo::bench {

constexpr wchar_t kProbeSection[] = L"Local\\KivoPhaseProbe";

struct PhaseMark {
    LONG seen;           // 0 until the phase was reached
    double ms;           // the performance counter, in ms
    long long requests;  // the wineserver's replies so far (-1: not counted)
    LONG windows, paints;
};

struct ProbeShared {
    DWORD targetPid;         // only this process records
    DWORD serverPid;         // the wineserver's Unix pid; 0: no request counts
    LONG windows;            // windows created (HCBT_CREATEWND)
    LONG paints;             // WM_PAINT handled, all windows
    LONG hookCalls;          // CBT hook calls, each one a wineserver round trip of the probe's own
    LONG counterReads;       // reads of the request counter, each a few requests of the probe's own
    PhaseMark firstWindow;   // the first window is being created
    PhaseMark controlsMade;  // the first activation: the window is shown, its controls made
    PhaseMark firstPaint;    // the first WM_PAINT begins
};

// The wineserver's replies so far: "syscw" of /proc/<pid>/io, one writev per
// reply, read through Wine's Z: drive. -1 when it cannot be read.
inline long long ServerReplies(DWORD serverPid) {
    if (serverPid == 0) return -1;
    wchar_t path[64];
    wsprintfW(path, L"Z:\\proc\\%lu\\io", serverPid);
    const HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return -1;
    char text[512];
    DWORD got = 0;
    const BOOL ok = ReadFile(f, text, sizeof(text) - 1, &got, nullptr);
    CloseHandle(f);
    if (!ok) return -1;
    text[got] = 0;
    const char* at = std::strstr(text, "syscw: ");
    return at ? std::strtoll(at + 7, nullptr, 10) : -1;
}

inline double ProbeNowMs() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

}  // namespace kivo::bench

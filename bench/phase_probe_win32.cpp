// phase_probe.dll: hooked by dialog_bench into a program it starts (WH_CBT on
// the program's main thread), it marks the program's start-up phases in the
// shared section of phase_probe.h. Windows are counted as they are created;
// each is subclassed as it is created so that its WM_PAINTs are counted too.
// The probe's own cost is one wineserver round trip per hook call, one per
// subclassed window and a few per counter read; the benchmark reports them.
#include <windows.h>

#include <iterator>

#include "bench/phase_probe.h"

namespace {

using kivo::bench::PhaseMark;
using kivo::bench::ProbeShared;

ProbeShared* shared = nullptr;

struct Subclassed {
    HWND hwnd;
    WNDPROC previous;
};
// One UI thread is probed; no window of it outlives a few hundred.
Subclassed subclassed[512];
int subclassedCount = 0;

void Mark(PhaseMark& mark) {
    if (mark.seen) return;
    mark.seen = 1;
    mark.ms = kivo::bench::ProbeNowMs();
    mark.windows = shared->windows;
    mark.paints = shared->paints;
    ++shared->counterReads;
    mark.requests = kivo::bench::ServerReplies(shared->serverPid);
}

WNDPROC PreviousOf(HWND hwnd) {
    for (int i = subclassedCount - 1; i >= 0; --i) {
        if (subclassed[i].hwnd == hwnd) return subclassed[i].previous;
    }
    return nullptr;
}

LRESULT CALLBACK CountPaints(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        Mark(shared->firstPaint);
        ++shared->paints;
    }
    const WNDPROC previous = PreviousOf(hwnd);
    return previous ? CallWindowProcW(previous, hwnd, msg, wp, lp)
                    : DefWindowProcW(hwnd, msg, wp, lp);
}

bool Probed() { return shared && shared->targetPid == GetCurrentProcessId(); }

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK PhaseProbeCbt(int code, WPARAM wp, LPARAM lp) {
    if (code >= 0 && Probed()) {
        ++shared->hookCalls;
        if (code == HCBT_CREATEWND) {
            ++shared->windows;
            Mark(shared->firstWindow);
            const auto hwnd = reinterpret_cast<HWND>(wp);
            if (subclassedCount < static_cast<int>(std::size(subclassed))) {
                const auto previous = reinterpret_cast<WNDPROC>(
                    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountPaints)));
                if (previous) subclassed[subclassedCount++] = {hwnd, previous};
            }
        } else if (code == HCBT_ACTIVATE) {
            Mark(shared->controlsMade);
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Any process may load a hook's library; only the benchmark's target
        // finds a section it records in.
        const HANDLE section = OpenFileMappingW(FILE_MAP_WRITE, FALSE, kivo::bench::kProbeSection);
        if (section) {
            shared = static_cast<ProbeShared*>(
                MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, sizeof(ProbeShared)));
            // The view keeps the section; the handle is not needed.
            CloseHandle(section);
        }
    }
    return TRUE;
}

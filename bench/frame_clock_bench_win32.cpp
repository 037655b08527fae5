// The renderer's frame loop with nothing to draw: a window covering the
// primary screen, painted once, and the renderer's own frame clock for N
// seconds (argument 1, default 10). Prints the frames, the deadlines missed
// and the frame intervals as the renderer's diagnostic file reports them, so
// that scripts/bench-renderer.sh can tell the frames the machine loses from
// those the show costs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "renderer/win32/frame_clock_win32.h"
#include "renderer/win32/frame_stats.h"

namespace {

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kivo::renderer;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"KivoFrameClockBench";
    if (!RegisterClassW(&wc)) return 1;
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"Kivo clock",
                                WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 1;
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);

    // On the heap: the histogram is not small.
    auto* stats = new FrameStats;
    const int hz = DisplayRefreshHz();
    FrameClock clock;
    clock.Start(hz);
    const int64_t start = Now();
    const int64_t end =
        start + static_cast<int64_t>(seconds * static_cast<double>(TicksPerSecond()));
    int64_t last = 0;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        const int64_t now = Now();
        if (now >= end) break;
        if (clock.Due(now)) {
            stats->AddFrame(last ? TicksToSeconds(now - last) * 1000.0 : -1.0);
            last = now;
            clock.Advance(now);
        }
        clock.Wait(nullptr, 0, true);
    }
    const double loop = TicksToSeconds(Now() - start);
    std::printf("frames=%lld\nloop_ms=%.3f\nrefresh_hz=%d\nmissed_deadlines=%lld\n",
                static_cast<long long>(stats->frames()), loop * 1000.0, hz,
                static_cast<long long>(clock.missed()));
    std::printf("p95_interval_ms=%.3f\nworst_interval_ms=%.3f\n", stats->PercentileMs(0.95),
                stats->worstMs());
    delete stats;
    return 0;
}

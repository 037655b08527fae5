// What one more BitBlt into a window costs: a window covering the primary
// screen and a 32-bit frame as the renderer has them, and for each shape of
// copy the time of many BitBlts spread over the frame (the window surface's
// flush to the display is not timed). Fits time = fixed + per pixel * area
// over the shapes and prints both, and the same copies made as one BitBlt
// through a clip region of the rectangles, so that the present's plan can
// price a blit from a measurement. Prints key=value lines.
// "put X Y W H SECONDS" instead copies that rectangle into the window 60
// times a second, each sent to the display on its own, so that a script can
// measure what the X server spends on such a put.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "renderer/win32/frame_clock_win32.h"
#include "win32/dib_section_win32.h"

namespace {

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

struct Shape {
    int w, h;
};

// Rectangles of one shape spread over the frame on a grid with gaps, as
// far-apart damage is.
std::vector<RECT> Spread(const Shape& s, int width, int height, int count) {
    std::vector<RECT> out;
    const int stepX = std::max(s.w + 8, width / 16), stepY = std::max(s.h + 8, height / 16);
    for (int i = 0; out.size() < static_cast<size_t>(count); ++i) {
        const int cols = std::max(1, (width - s.w) / stepX + 1);
        const int rows = std::max(1, (height - s.h) / stepY + 1);
        const int c = i % cols, r = (i / cols) % rows;
        const int x = std::min(c * stepX, width - s.w), y = std::min(r * stepY, height - s.h);
        out.push_back({x, y, x + s.w, y + s.h});
    }
    return out;
}

double Seconds(int64_t ticks) {
    return static_cast<double>(ticks) / static_cast<double>(kivo::renderer::TicksPerSecond());
}

}  // namespace

// Copies `r` 60 times a second for `seconds`, each flushed by the wait.
int Put(HDC window, HDC frame, const RECT& r, double seconds) {
    using namespace kivo::renderer;
    const int64_t start = Now(), period = TicksPerSecond() / 60;
    const int64_t end =
        start + static_cast<int64_t>(seconds * static_cast<double>(TicksPerSecond()));
    int frames = 0;
    for (int64_t next = start; next < end; next += period, ++frames) {
        BitBlt(window, r.left, r.top, r.right - r.left, r.bottom - r.top, frame, r.left, r.top,
               SRCCOPY);
        const int64_t now = Now();
        const DWORD wait = next + period > now
                               ? static_cast<DWORD>((next + period - now) * 1000 / TicksPerSecond())
                               : 0;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
        Pump();
    }
    std::printf("put=%ldx%ld+%ld+%ld\nput_frames=%d\n", r.right - r.left, r.bottom - r.top, r.left,
                r.top, frames);
    return 0;
}

int main(int argc, char** argv) {
    using namespace kivo::renderer;
    const bool put = argc == 7 && std::strcmp(argv[1], "put") == 0;
    const int rounds = argc > 1 && !put ? std::max(1, std::atoi(argv[1])) : 20;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"KivoBlitCostBench";
    if (!RegisterClassW(&wc)) return 1;
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"Kivo blits",
                                WS_POPUP, 0, 0, width, height, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 1;
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    kivo::win32::DibSection frame;
    if (!frame.Create(width, height)) return 1;
    HDC window = GetDC(hwnd);
    if (!window) return 1;
    Pump();
    if (put) {
        const RECT r{std::atoi(argv[2]), std::atoi(argv[3]),
                     std::atoi(argv[2]) + std::atoi(argv[4]),
                     std::atoi(argv[3]) + std::atoi(argv[5])};
        return Put(window, frame.dc(), r, std::atof(argv[6]));
    }
    std::printf("size=%dx%d\n", width, height);

    // Narrow, wide, short and tall copies, from a tile to a full row band.
    const Shape shapes[] = {{8, 8},    {16, 16},  {64, 8},   {8, 64},    {64, 64},    {256, 8},
                            {256, 64}, {512, 32}, {1024, 8}, {width, 8}, {width, 32}, {128, 128}};
    constexpr int kPerRound = 64;
    // Least-squares fit of ns per blit against pixels per blit.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (const Shape& s : shapes) {
        const std::vector<RECT> rects = Spread(s, width, height, kPerRound);
        double best = 1e9;
        for (int round = 0; round < rounds; ++round) {
            const int64_t t0 = Now();
            for (const RECT& r : rects) {
                BitBlt(window, r.left, r.top, s.w, s.h, frame.dc(), r.left, r.top, SRCCOPY);
            }
            const int64_t t1 = Now();
            best = std::min(best, Seconds(t1 - t0) * 1e9 / kPerRound);
            Pump();  // the flush, untimed
        }
        const double pixels = static_cast<double>(s.w) * s.h;
        std::printf("blit_%dx%d_ns=%.0f\n", s.w, s.h, best);
        std::printf("blit_%dx%d_ns_per_pixel=%.3f\n", s.w, s.h, best / pixels);
        sx += pixels;
        sy += best;
        sxx += pixels * pixels;
        sxy += pixels * best;
        ++n;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double fixed = (sy - slope * sx) / n;
    std::printf("fit_fixed_ns=%.0f\nfit_ns_per_pixel=%.3f\nfit_fixed_pixels=%.0f\n", fixed, slope,
                slope > 0 ? fixed / slope : 0.0);

    // The same 8x8 tiles as one BitBlt of their bounding box through a clip
    // region of them, against one BitBlt each.
    for (int count : {16, 64, 256, 1024}) {
        const std::vector<RECT> rects = Spread({8, 8}, width, height, count);
        std::vector<char> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
        auto* rgn = reinterpret_cast<RGNDATA*>(data.data());
        rgn->rdh = {sizeof(RGNDATAHEADER),
                    RDH_RECTANGLES,
                    static_cast<DWORD>(rects.size()),
                    0,
                    {0, 0, width, height}};
        std::copy(rects.begin(), rects.end(), reinterpret_cast<RECT*>(rgn->Buffer));
        double best = 1e9, each = 1e9;
        for (int round = 0; round < rounds; ++round) {
            int64_t t0 = Now();
            HRGN clip = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), rgn);
            if (!clip) return 1;
            ExtSelectClipRgn(window, clip, RGN_COPY);
            BitBlt(window, 0, 0, width, height, frame.dc(), 0, 0, SRCCOPY);
            ExtSelectClipRgn(window, nullptr, RGN_COPY);
            DeleteObject(clip);
            int64_t t1 = Now();
            best = std::min(best, Seconds(t1 - t0) * 1e6);
            Pump();
            t0 = Now();
            for (const RECT& r : rects) {
                BitBlt(window, r.left, r.top, 8, 8, frame.dc(), r.left, r.top, SRCCOPY);
            }
            t1 = Now();
            each = std::min(each, Seconds(t1 - t0) * 1e6);
            Pump();
        }
        std::printf("region_%d_tiles_us=%.1f\nblits_%d_tiles_us=%.1f\n", count, best, count, each);
    }
    ReleaseDC(hwnd, window);
    DestroyWindow(hwnd);
    return 0;
}

// The monitors as the system reports them, the layout a test's display should have,
// and a known desktop shown on one monitor.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "testlib.h"

namespace kivo::test {
namespace {

// EnumDisplayMonitors callback. data is the vector being filled. A monitor whose info cannot be
// read is skipped, and returning TRUE keeps the enumeration going.
BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        reinterpret_cast<std::vector<MonitorRect>*>(data)->push_back(
            {info.rcMonitor, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    }
    return TRUE;
}

constexpr wchar_t kDesktopClass[] = L"KivoTestDesktop";

}  // namespace

// The stable sort moves the primary monitor to the front and keeps the others in enumeration
// order.
std::vector<MonitorRect> Monitors() {
    std::vector<MonitorRect> list;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&list));
    std::stable_sort(list.begin(), list.end(), [](const MonitorRect& a, const MonitorRect& b) {
        return a.primary && !b.primary;
    });
    return list;
}

// Parses KIVO_TEST_MONITORS as left,top,right,bottom rectangles separated by ';'. For example,
// "0,0,1024,768;1024,0,2048,768" gives two rectangles. Parsing stops at the first entry that does
// not have four numbers, and an unset variable gives an empty list.
std::vector<RECT> ExpectedMonitors() {
    std::vector<RECT> list;
    const char* text = std::getenv("KIVO_TEST_MONITORS");
    if (!text) return list;
    for (const char* p = text; *p;) {
        RECT r{};
        int used = 0;
        if (std::sscanf(p, "%ld,%ld,%ld,%ld%n", &r.left, &r.top, &r.right, &r.bottom, &used) != 4) {
            break;
        }
        list.push_back(r);
        // %n stored how many characters the four numbers used, so p moves to the separator.
        p += used;
        if (*p == ';') ++p;
    }
    return list;
}

// For example, left 0, top 0, right 1024, bottom 768 gives "(0,0)-(1024,768)".
std::string RectText(const RECT& r) {
    char text[64];
    std::snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

// Samples the centre and the four corner pixels; right and bottom are exclusive, hence the -1.
// Each sampled point must belong to a top-level window of pid. Areas between the samples are not
// checked.
bool OnTopAcross(DWORD pid, const RECT& r) {
    const POINT points[] = {{(r.left + r.right) / 2, (r.top + r.bottom) / 2},
                            {r.left, r.top},
                            {r.right - 1, r.top},
                            {r.left, r.bottom - 1},
                            {r.right - 1, r.bottom - 1}};
    for (const POINT& p : points) {
        const HWND w = GetAncestor(WindowFromPoint(p), GA_ROOT);
        if (!w || WindowPid(w) != pid) return false;
    }
    return true;
}

// The pixels are computed up front in row-major order. The window is a topmost, non-activating
// tool popup covering exactly rect. If creation fails, hwnd_ stays null.
DesktopWindow::DesktopWindow(const RECT& rect, int scheme) : rect_(rect), scheme_(scheme) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    pixels_.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            pixels_[static_cast<size_t>(y) * w + x] = KnownDesktopPixel(x, y, w, h, scheme);
        }
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DesktopWindow::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kDesktopClass;
    RegisterClassW(&wc);  // fails harmlessly once the class exists
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kDesktopClass,
                            L"desktop", WS_POPUP, rect.left, rect.top, w, h, nullptr, nullptr,
                            wc.hInstance, nullptr);
    if (!hwnd_) return;
    // Until this pointer is stored, Proc finds no object and falls back to DefWindowProcW.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd_);
}

DesktopWindow::~DesktopWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
    // Pumping lets the messages from DestroyWindow be handled before the object is gone.
    PumpMessages();
}

// Returns the fraction of matching pixels. For example, a 100 by 100 window with 9000 matches
// gives 0.9. A screenshot of a different size, or an empty one, gives 0.
double DesktopWindow::Share(const ScreenImage& shot) const {
    const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
    if (shot.pixels.empty() || shot.width != w || shot.height != h) return 0.0;
    size_t same = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (shot.at(x, y) == at(x, y)) ++same;
        }
    }
    return static_cast<double>(same) / static_cast<double>(shot.pixels.size());
}

LRESULT CALLBACK DesktopWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<DesktopWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_PAINT && self) {
        const int w = self->rect_.right - self->rect_.left,
                  h = self->rect_.bottom - self->rect_.top;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = w;
        // A negative height makes the bitmap top-down, so row 0 of pixels_ is drawn at the top.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, self->pixels_.data(), &info, DIB_RGB_COLORS);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // The background is reported as already erased, so only the bitmap is drawn.
    if (msg == WM_ERASEBKGND) return 1;
    // Clicks on the window do not activate it.
    if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace kivo::test

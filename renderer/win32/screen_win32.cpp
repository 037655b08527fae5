/*
 * Lists the monitors, copies a rectangle of the desktop into an image, finds a window's DPI and
 * exposes a frame buffer's bits as a pixel buffer. ListMonitors hands its vector to AddMonitor
 * through the enumeration's LPARAM. CopyDesktop blits the screen DC into a fresh DIB section and
 * then copies those bits into an Image.
 */
#include "renderer/win32/screen_win32.h"

#include <algorithm>

#include "renderer/win32/diagnostics_win32.h"
#include "win32/handles_win32.h"

namespace kivo::renderer {
namespace {

// EnumDisplayMonitors calls this once per monitor, with data pointing at ListMonitors' vector;
// returning TRUE keeps the enumeration going, even after a skipped monitor.
BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* list = reinterpret_cast<std::vector<Monitor>*>(data);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;  // gone meanwhile: skip it
    const RECT& r = info.rcMonitor;
    Monitor m;
    m.device = Utf8(info.szDevice);
    // rcMonitor's right and bottom are exclusive, so the width is right minus left; for example,
    // left -1920 and right 0 give x -1920 and w 1920.
    m.rect = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    m.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    list->push_back(std::move(m));
    return TRUE;
}

}  // namespace

std::vector<Monitor> ListMonitors() {
    std::vector<Monitor> list;
    // A failure leaves the list short or empty; the plan then falls back on
    // the primary screen's metrics.
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&list));
    return list;
}

std::optional<image::Image> CopyDesktop(const image::Rect& area, std::string& why) {
    win32::DibSection copy;
    if (!copy.Create(area.w, area.h)) {
        why = "no memory for " + std::to_string(area.w) + "x" + std::to_string(area.h);
        return std::nullopt;
    }
    win32::WindowDC screen(nullptr);
    if (!screen.get()) {
        why = "GetDC: " + ErrorDetail(GetLastError());
        return std::nullopt;
    }
    // The source offsets are virtual-screen coordinates, the same ones ListMonitors reports, so a
    // monitor left of the primary is copied from negative x.
    if (!BitBlt(copy.dc(), 0, 0, area.w, area.h, screen.get(), area.x, area.y, SRCCOPY)) {
        why = "BitBlt: " + ErrorDetail(GetLastError());
        return std::nullopt;
    }
    GdiFlush();  // the pixels are read directly next
    image::Image picture(area.w, area.h);
    // The product is taken in size_t so that a large area's pixel count cannot overflow int.
    const size_t pixels = static_cast<size_t>(area.w) * static_cast<size_t>(area.h);
    // The DIB's bits are read as one run of w*h pixels, the layout FramePixels also assumes by
    // passing the width as its last field.
    std::copy(copy.bits(), copy.bits() + pixels, picture.view().pixels);
    return picture;
}

UINT WindowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // Looked up once at run time and cached in a function static, so a user32 without
    // GetDpiForWindow falls through to the device-caps path.
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow) {
        const UINT dpi = getDpiForWindow(hwnd);
        if (dpi) return dpi;
    }
    win32::WindowDC screen(nullptr);
    // LOGPIXELSX of the whole-screen DC is the system DPI rather than the monitor's; 96 is used
    // when there is no DC or it reports nothing.
    const int dpi = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

image::PixelBuffer FramePixels(const FrameBuffer& buffer) {
    return {buffer.bits(), buffer.width(), buffer.height(), buffer.width()};
}

}  // namespace kivo::renderer

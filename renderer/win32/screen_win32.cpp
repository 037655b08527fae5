#include "renderer/win32/screen_win32.h"

#include "win32/handles_win32.h"

namespace kivo::renderer {
namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* m = reinterpret_cast<Monitors*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;  // gone meanwhile: skip it
    if ((info.dwFlags & MONITORINFOF_PRIMARY) && !m->havePrimary) {
        m->primary = info.rcMonitor;
        m->havePrimary = true;
    } else {
        m->others.push_back(info.rcMonitor);
    }
    return TRUE;
}

}  // namespace

Monitors FindMonitors() {
    Monitors m;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&m));
    if (!m.havePrimary) {
        m.primary = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    return m;
}

UINT WindowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow) {
        const UINT dpi = getDpiForWindow(hwnd);
        if (dpi) return dpi;
    }
    win32::WindowDC screen(nullptr);
    const int dpi = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

image::PixelBuffer FramePixels(const FrameBuffer& buffer) {
    return {buffer.bits(), buffer.width(), buffer.height(), buffer.width()};
}

}  // namespace kivo::renderer

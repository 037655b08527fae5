// preview_host.exe: a stand-in for the display-settings dialog that embeds the
// preview in its own pane, in its own process.
//
//     preview_host.exe <width> <height>
//
// Wine does not draw a child window whose parent belongs to another process,
// so under Wine the real "/p <hwnd>" run leaves nothing to look at. This host
// runs the same embedding code with the pane in the same process, where the
// picture does reach the screen: tests compare it there and save screenshots.
//
// The frame (class "KivoPreviewHostFrame", caption "Kivo preview host") holds
// one pane of width x height client pixels. Posting WM_APP+1 to the frame
// destroys the pane, and with it the preview, which ends the program (exit
// code 0) as it ends "/p". Bad arguments: exit code 2, no window.
#include <windows.h>
// After <windows.h>.
#include <shellapi.h>

#include <cwchar>

#include "forms/form_win32.h"
#include "preview/preview_win32.h"
#include "win32/handles_win32.h"

namespace {

constexpr UINT kDestroyPane = WM_APP + 1;
constexpr int kMargin = 12;
constexpr COLORREF kFrameColour = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kPaneColour = RGB(0x20, 0x80, 0xC0);

HWND g_pane = nullptr;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kDestroyPane) {
        if (g_pane) DestroyWindow(g_pane);
        g_pane = nullptr;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool ParseSize(const wchar_t* text, int& out) {
    wchar_t* end = nullptr;
    const long v = std::wcstol(text, &end, 10);
    if (end == text || *end != L'\0' || v <= 0 || v > 4000) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    int width = 0, height = 0;
    {
        const kivo::win32::LocalPtr<wchar_t*> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
        if (!argv || argc != 3 || !ParseSize(argv.get()[1], width) ||
            !ParseSize(argv.get()[2], height)) {
            return 2;
        }
    }

    // The brushes stay with their classes until the process ends.
    WNDCLASSW frame{};
    frame.lpfnWndProc = FrameProc;
    frame.hInstance = instance;
    frame.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    frame.hbrBackground = CreateSolidBrush(kFrameColour);
    frame.lpszClassName = L"KivoPreviewHostFrame";
    WNDCLASSW pane{};
    pane.lpfnWndProc = DefWindowProcW;
    pane.hInstance = instance;
    pane.hbrBackground = CreateSolidBrush(kPaneColour);
    pane.lpszClassName = L"KivoPreviewHostPane";
    if (!RegisterClassW(&frame) || !RegisterClassW(&pane)) return 3;

    // A plain popup: its client area is exactly what is drawn, with or without
    // a window manager.
    HWND hwnd = CreateWindowW(L"KivoPreviewHostFrame", L"Kivo preview host",
                              WS_POPUP | WS_CLIPCHILDREN, 40, 40, width + 2 * kMargin,
                              height + 2 * kMargin, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 3;
    g_pane = CreateWindowW(L"KivoPreviewHostPane", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                           kMargin, kMargin, width, height, hwnd, nullptr, instance, nullptr);
    if (!g_pane) return 3;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);

    // No start-up procedure ran here: the start cursor is published as (0, 0).
    kivo::preview::ShowPreview(g_pane, POINT{0, 0});
    return kivo::forms::RunMessageLoop();
}

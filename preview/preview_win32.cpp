#include "preview/preview_win32.h"

#include "forms/form_win32.h"
#include "resources/layouts.h"
#include "win32/error_text_win32.h"

namespace kivo::preview {
namespace {

// frmpreview: no event code of its own beyond its background, which the
// layout leaves open; black reads as the host's screen around the picture.
class PreviewForm : public forms::Form {
public:
    PreviewForm() : Form(layouts::kPreviewForm) {}

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_ERASEBKGND) {
            RECT rc;
            GetClientRect(hwnd(), &rc);
            FillRect(reinterpret_cast<HDC>(wp), &rc,
                     static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return 1;
        }
        return Form::HandleMessage(msg, wp, lp);
    }
};

HWND g_preview = nullptr;

bool IsPreviewOrInside(HWND hwnd) {
    return hwnd && g_preview && (hwnd == g_preview || IsChild(g_preview, hwnd));
}

// The window keeps WS_POPUP beside WS_CHILD, and some window managers (Wine's
// among them) then treat it as a top-level window that SetParent and clicks
// may activate. A preview must never take the activation or the focus from
// the host's dialog, so this thread's hook refuses both for our windows.
LRESULT CALLBACK KeepFocusWithHost(int code, WPARAM wp, LPARAM lp) {
    if ((code == HCBT_ACTIVATE || code == HCBT_SETFOCUS) &&
        IsPreviewOrInside(reinterpret_cast<HWND>(wp))) {
        return 1;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

// The pane's destruction destroys our child window and its WM_DESTROY ends
// the message loop. A host process that dies without destroying its windows
// does not always take the child with it, so its exit ends us too.
// This runs on a pool thread, often while the main thread is itself ending
// (the host's death destroys our child window too): a second ExitProcess
// racing the first can hang under Wine, so end without any clean-up calls.
void CALLBACK HostEnded(void* /*context*/, BOOLEAN /*timedOut*/) {
    TerminateProcess(GetCurrentProcess(), 0);
}

void WatchHostProcess(HWND pane) {
    DWORD hostPid = 0;
    GetWindowThreadProcessId(pane, &hostPid);
    if (hostPid == 0 || hostPid == GetCurrentProcessId()) return;
    // Kept until the process ends, like the wait registered on it.
    HANDLE host = OpenProcess(SYNCHRONIZE, FALSE, hostPid);
    if (!host) {
        // Gone already: nothing will ever destroy our window.
        if (GetLastError() == ERROR_INVALID_PARAMETER) forms::EndProgram(0);
        return;  // not ours to watch: then only the pane's destruction ends us
    }
    HANDLE wait = nullptr;
    if (!RegisterWaitForSingleObject(&wait, host, &HostEnded, nullptr, INFINITE,
                                     WT_EXECUTEONLYONCE)) {
        CloseHandle(host);
    }
}

}  // namespace

void ShowPreview(HWND parent, POINT startCursor) {
    // A handle that names no window (a stale or made-up number) would leave
    // an invisible window that nothing ever destroys: end now instead.
    if (!IsWindow(parent)) forms::EndProgram(0);
    // Watched from the start: a host that dies while we embed must end us too.
    WatchHostProcess(parent);

    static PreviewForm frmpreview;
    RECT pane{0, 0, 0, 0};
    GetClientRect(parent, &pane);
    frmpreview.Unload();
    if (!frmpreview.Load()) {
        const DWORD error = GetLastError();
        forms::ReportErrorAndEnd(
            forms::kErrCannotStart,
            L"The preview window could not be created: " +
                win32::ErrorText(error, L"system error " + std::to_wstring(error),
                                 win32::TextEnd::DropFullStop) +
                L".");
    }
    g_preview = frmpreview.hwnd();
    // Kept for the life of the process: the refusal applies as long as the
    // window exists.
    SetWindowsHookExW(WH_CBT, &KeepFocusWithHost, nullptr, GetCurrentThreadId());
    forms::PublishStartCursor(frmpreview.hwnd(), startCursor);

    // The other embedding calls' results are deliberately not checked: once
    // the window is the pane's child, its destruction with the pane (or the
    // host's end) ends the program.
    SetWindowTextW(frmpreview.hwnd(), L"Preview");
    // No style bit is removed: the window keeps WS_POPUP beside WS_CHILD.
    const LONG style = GetWindowLongW(frmpreview.hwnd(), GWL_STYLE) | WS_CHILD;
    SetWindowLongW(frmpreview.hwnd(), GWL_STYLE, style);
    SetParent(frmpreview.hwnd(), parent);
    // A pane destroyed since the check above leaves the window top-level,
    // where the positioning call would show it on the desktop.
    if (GetAncestor(frmpreview.hwnd(), GA_PARENT) != parent) forms::EndProgram(0);
    SetWindowLongPtrW(frmpreview.hwnd(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(parent));
    // Shown only here, already in place, without taking the activation.
    SetWindowPos(frmpreview.hwnd(), nullptr, 0, 0, pane.right, pane.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

}  // namespace kivo::preview

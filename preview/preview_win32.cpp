#include "preview/preview_win32.h"

#include "app/program_win32.h"
#include "forms/form_win32.h"
#include "resources/layouts.h"

namespace kivo::preview {

void ShowPreview(HWND parent) {
    static forms::Form frmpreview(layouts::kPreviewForm);
    RECT pane{0, 0, 0, 0};
    GetClientRect(parent, &pane);
    frmpreview.Unload();
    if (!frmpreview.Load()) return;
    app::PublishProgramState(frmpreview.hwnd());
    SetWindowTextW(frmpreview.hwnd(), L"Preview");
    HWND hwnd = frmpreview.hwnd();
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE) | WS_CHILD;
    SetWindowLongW(hwnd, GWL_STYLE, style);
    SetParent(hwnd, parent);
    SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(parent));
    SetWindowPos(hwnd, nullptr, 0, 0, pane.right, pane.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

}  // namespace kivo::preview

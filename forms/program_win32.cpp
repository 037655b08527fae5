// The program around the forms: the message loop, the immediate end and the
// error report that ends the program.
#include "forms/form_internal_win32.h"
#include "forms/form_win32.h"

namespace kivo::forms {
namespace {

void PumpOne(MSG& msg) {
    if (internal::ForwardToForm(msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

}  // namespace

void DoEvents() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) EndProgram(static_cast<UINT>(msg.wParam));
        PumpOne(msg);
    }
}

int RunMessageLoop() {
    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1) return 1;
        PumpOne(msg);
    }
    return static_cast<int>(msg.wParam);
}

void EndProgram(UINT exitCode) { ExitProcess(exitCode); }

void ReportErrorAndEnd(int number, const std::wstring& description) {
    const std::wstring text = L"Error " + std::to_wstring(number) + L": " + description;
    MessageBoxW(nullptr, text.c_str(), L"Kivo Duvizu2",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
    EndProgram(number > 0 ? static_cast<UINT>(number) : 1u);
}

}  // namespace kivo::forms

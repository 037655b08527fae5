// "Kivo Duvizu2.scr": the start-up procedure. Windows starts a screen saver
// with /S (run), /C (settings) or /P <hwnd> (preview pane).
#include <windows.h>

#include "app/command_line.h"
#include "dialog/settings_dialog_win32.h"
#include "forms/form_win32.h"
#include "preview/preview_win32.h"
#include "saver/saver_win32.h"
#include "win32/registry_win32.h"

namespace kivo::app {

// The start-up procedure: runs before any window exists, then opens the one
// window of the selected mode, giving it what it needs. Returns the process
// exit code.
int Main() {
    // The result is not checked: on failure the start position stays (0, 0).
    POINT startCursor{0, 0};
    GetCursorPos(&startCursor);

    const std::wstring installDir = win32::ReadInstallDir();

    const std::wstring line = NormaliseCommandLine(ArgumentPart(GetCommandLineW()));
    switch (SelectRunMode(line)) {
        case RunMode::Configure:
            settings::ShowSettingsDialog(installDir, startCursor);
            break;
        case RunMode::ScreenSaver:
            saver::RunScreenSaver(startCursor);  // ends the program itself
            break;
        case RunMode::Preview: {
            const ParentHandle parent = ParentHandleFromCommandLine(line);
            if (parent.error == ParentHandle::Error::TypeMismatch) {
                forms::ReportErrorAndEnd(
                    forms::kErrTypeMismatch,
                    L"Type mismatch: the preview needs a window handle in decimal after /P, "
                    L"but the command line \"" +
                        line + L"\" does not end in one.");
            }
            if (parent.error == ParentHandle::Error::Overflow) {
                forms::ReportErrorAndEnd(forms::kErrOverflow,
                                         L"Overflow: the preview window handle " + parent.digits +
                                             L" on the command line is larger than 2147483647.");
            }
            preview::ShowPreview(reinterpret_cast<HWND>(static_cast<INT_PTR>(parent.value)),
                                 startCursor);
            break;
        }
    }
    return forms::RunMessageLoop();
}

}  // namespace kivo::app

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // First of all: every library loaded from here on, by us or by the system's own
    // libraries, comes from the system folder, never from the working directory that
    // the host hands us. The call fails only for a flag it does not know.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    return kivo::app::Main();
}

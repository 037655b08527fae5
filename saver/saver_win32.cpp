#include "saver/saver_win32.h"

#include "app/program_win32.h"
#include "forms/form_win32.h"
#include "resources/layouts.h"

namespace kivo::saver {

void RunScreenSaver() {
    static forms::Form frmmain(layouts::kMainForm);
    frmmain.Unload();
    if (!frmmain.Load()) {
        forms::ReportErrorAndEnd(forms::kErrCannotStart, L"The main window could not be created.");
    }
    app::PublishProgramState(frmmain.hwnd());
    forms::EndProgram(forms::RunMessageLoop());
}

}  // namespace kivo::saver

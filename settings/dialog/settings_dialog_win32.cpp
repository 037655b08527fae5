/*
 * Builds the settings form once, reloads it on each call, ends the program with an error if
 * loading fails, publishes its window handle, then shows it.
 */
#include "settings/dialog/settings_dialog_win32.h"

#include "app/program_win32.h"
#include "forms/form_win32.h"
#include "resources/layouts.h"

namespace kivo::settings {

void ShowSettingsDialog() {
    static forms::Form frmsettings(layouts::kSettingsForm);
    // The static form outlives each call, so it is unloaded before Load fills it again.
    frmsettings.Unload();
    if (!frmsettings.Load()) {
        forms::ReportErrorAndEnd(forms::kErrCannotStart, L"The settings dialog could not be created.");
    }
    app::PublishProgramState(frmsettings.hwnd());
    frmsettings.Show();
}

}  // namespace kivo::settings

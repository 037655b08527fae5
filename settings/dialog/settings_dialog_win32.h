// Configure mode: the settings dialog frmsettings.
#pragma once

namespace kivo::settings {

// Loads the dialog (filling it from "dovuvo.dat"), shows it modeless and
// returns; the dialog's own events end the program.
void ShowSettingsDialog();

}  // namespace kivo::settings

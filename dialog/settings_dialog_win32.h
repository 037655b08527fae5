// Configure mode: the settings dialog frmsettings.
#pragma once

#include <windows.h>

#include <string>

namespace kivo::settings {

// Loads the dialog (filling it from the settings file in `installDir`, the
// registry's value as read at start-up), shows it modeless and returns; the
// dialog's own events end the program. `startCursor` is where the cursor was
// at start-up, published for tests.
void ShowSettingsDialog(const std::wstring& installDir, POINT startCursor);

}  // namespace kivo::settings

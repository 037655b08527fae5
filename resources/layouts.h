// The layouts of the program's three windows, in twips.
#pragma once

#include "forms/layout.h"

namespace kivo::layouts {

// frmmain: the screen-saver session's window, loaded but never shown.
extern const forms::FormSpec kMainForm;
// frmsettings: the settings dialog.
extern const forms::FormSpec kSettingsForm;
// frmpreview: the picture embedded in the host's preview pane.
extern const forms::FormSpec kPreviewForm;

}  // namespace kivo::layouts

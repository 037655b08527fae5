// The layouts of the program's three windows, in twips.
#pragma once

#include "forms/layout.h"

namespace kivo::layouts {

// frmmain: the screen-saver session's window, loaded but never shown.
extern const forms::FormSpec kMainForm;
// Timer1's period on frmmain. 0: the cursor watch never ticks. The renderer
// owns the input and ends on it with a threshold against jitter; a watch that
// ended this program on a one-pixel jitter while the renderer still covers the
// screen would make Windows start a second session over the first.
constexpr int kCursorWatchIntervalMs = 0;
// frmsettings: the settings dialog.
extern const forms::FormSpec kSettingsForm;
// frmpreview: the picture embedded in the host's preview pane.
extern const forms::FormSpec kPreviewForm;

}  // namespace kivo::layouts

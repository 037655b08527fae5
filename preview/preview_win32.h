// Preview mode: the picture embedded in the host's preview pane.
#pragma once

#include <windows.h>

namespace kivo::preview {

// Embeds frmpreview into `parent`, sized to the pane's client area, and
// returns; the message loop then runs until the window is destroyed with the
// pane. A handle that names no window ends the program at once, showing
// nothing.
void ShowPreview(HWND parent);

}  // namespace kivo::preview

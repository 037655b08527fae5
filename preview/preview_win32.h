// Preview mode: the picture embedded in the host's preview pane.
#pragma once

#include <windows.h>

namespace kivo::preview {

// Embeds frmpreview into `parent`, sized to the pane's client area, and
// returns; the message loop then runs until the window is destroyed with the
// pane. A handle that names no window ends the program at once, showing
// nothing. `startCursor` is where the cursor was at start-up, published for
// tests.
void ShowPreview(HWND parent, POINT startCursor);

}  // namespace kivo::preview

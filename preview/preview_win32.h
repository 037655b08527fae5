// Preview mode: the picture embedded in the host's preview pane.
#pragma once

#include <windows.h>

namespace kivo::preview {

// Embeds frmpreview into `parent` and returns; the message loop then runs
// until the window is gone.
void ShowPreview(HWND parent);

}  // namespace kivo::preview

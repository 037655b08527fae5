// What the form layer's own files share, and nothing outside forms/ uses.
#pragma once

#include <windows.h>

namespace kivo::forms::internal {

// Control ids start here: clear of IDOK and IDCANCEL, so Enter and Escape hit
// no control. A control's id is this plus its place in creation order.
constexpr int kFirstControlId = 100;

// One line of the layouts' 8.25 pt text.
constexpr int kOneLineTwips = 195;

HINSTANCE Instance();

// Gives a keyboard message to the form it is for (Tab, arrows, Enter,
// Escape): true when a form took it.
bool ForwardToForm(MSG& msg);

}  // namespace kivo::forms::internal

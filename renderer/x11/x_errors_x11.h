// X protocol errors as values instead of the default handler's exit: a window
// that xscreensaver destroys under us must end the hack quietly, and a failed
// MIT-SHM attach must fall back to plain images.
#pragma once

#include <X11/Xlib.h>

namespace kivo::x11 {

// Installs the handler (once). Errors are recorded, never printed here.
void InstallErrorHandler();

// The errors recorded since the last Take: how many, and the last one.
struct ErrorTally {
    int count = 0;
    unsigned char lastCode = 0;
    unsigned char lastRequest = 0;
    XID lastResource = 0;
};
ErrorTally TakeErrors();

// True once an error named the given window (BadWindow or BadDrawable on it).
bool WindowGone(Window w);

}  // namespace kivo::x11

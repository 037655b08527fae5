// The desktop behind the comets: the screen that xscreensaver grabbed before
// it blanked, kept as a pixmap in the _SCREENSAVER_SCREENSHOT property of its
// window. We never grab the screen ourselves.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "image/image.h"

namespace kivo::x11 {

struct DesktopPicture {
    image::Image picture;  // window-sized or smaller; empty when there is none
    int atX = 0, atY = 0;  // where its corner goes in the window
    std::string detail;    // what was found, for -verbose
};

// The part of the saved screenshot that lies behind `window` (see
// PlaceScreenshot), or an empty picture when the property is missing.
DesktopPicture ReadSavedScreenshot(Display* dpy, Window window, int width, int height);

// Whether the user lets hacks show the desktop: grabDesktopImages from
// ~/.xscreensaver, else the system's XScreenSaver resources, else off.
bool UserAllowsDesktopImages();

}  // namespace kivo::x11

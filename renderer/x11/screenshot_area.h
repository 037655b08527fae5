// Which part of xscreensaver's screenshot lies behind a hack's window. The
// daemon leaves a pixmap of the window's own size (read from its corner), or
// one of the whole screen (read from the window's place on it); a smaller one
// is centred. Portable, so every case is tested natively.
#pragma once

#include "image/rect.h"

namespace kivo::x11 {

struct ScreenshotArea {
    image::Rect source;    // in the pixmap; empty when nothing of it shows
    int toX = 0, toY = 0;  // where the source's corner goes in the window
};

// Decided per axis: a pixmap as long as the window is read from 0, a longer one
// from the window's place on the root (rootX, rootY), a shorter one centred.
// What lies outside the pixmap is left out.
ScreenshotArea PlaceScreenshot(int windowW, int windowH, int rootX, int rootY, int pixmapW,
                               int pixmapH);

}  // namespace kivo::x11

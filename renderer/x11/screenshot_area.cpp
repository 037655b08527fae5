#include "renderer/x11/screenshot_area.h"

#include <algorithm>

namespace kivo::x11 {
namespace {

struct Span {
    int from = 0, length = 0, to = 0;  // pixmap [from, from + length) goes to window `to`
};

Span PlaceAxis(int window, int root, int pixmap) {
    // Where the pixmap's 0 falls in the window.
    int at = 0;
    if (pixmap > window) {
        at = -root;
    } else if (pixmap < window) {
        at = (window - pixmap) / 2;
    }
    const int begin = std::max(at, 0), end = std::min(at + pixmap, window);
    if (end <= begin) return {};
    return {begin - at, end - begin, begin};
}

}  // namespace

ScreenshotArea PlaceScreenshot(int windowW, int windowH, int rootX, int rootY, int pixmapW,
                               int pixmapH) {
    const Span x = PlaceAxis(windowW, rootX, pixmapW);
    const Span y = PlaceAxis(windowH, rootY, pixmapH);
    if (x.length <= 0 || y.length <= 0) return {};
    return {{x.from, y.from, x.length, y.length}, x.to, y.to};
}

}  // namespace kivo::x11

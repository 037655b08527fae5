// A rectangle of pixels, as the show reports what a frame changed and the
// shells present it. Portable: no platform headers.
#pragma once

namespace kivo::image {

// Pixels [x, x + w) x [y, y + h), top row first like the pixel buffers.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;

    bool empty() const { return w <= 0 || h <= 0; }
    bool operator==(const Rect&) const = default;
};

}  // namespace kivo::image

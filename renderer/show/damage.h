// Which parts of a frame have to be drawn again. A grid of square tiles over
// the target is marked where this frame draws, where the last frame drew and
// where the picture underneath changed. Restoring those tiles from the picture
// underneath and then drawing everything gives the same pixels as a whole
// frame drawn afresh, because nothing is drawn outside the tiles marked for it
// and every other pixel already holds the picture underneath.
#pragma once

#include <cstdint>
#include <vector>

#include "image/rect.h"

namespace kivo::show {

class DamageGrid {
public:
    static constexpr int kTileShift = 4;
    static constexpr int kTile = 1 << kTileShift;  // pixels per tile side

    // A grid for a target of width x height pixels on which nothing is drawn.
    void reset(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Starts a frame: nothing drawn or changed in it yet. What the last frame
    // drew is kept until end().
    void begin();
    // This frame draws into [x0, x1) x [y0, y1); clipped to the target.
    void drawn(int x0, int y0, int x1, int y1);
    // The picture underneath changed in [x0, x1) x [y0, y1); clipped to the target.
    void changed(int x0, int y0, int x1, int y1);
    // Appends to `out` the parts to draw again (drawn or changed in this frame,
    // or drawn in the last one) as rectangles of whole tiles, clipped to the
    // target. They do not overlap; tiles in a row next to each other make one
    // rectangle, and rows of the same extent one above the other are merged.
    void collect(std::vector<image::Rect>& out);
    // Ends the frame: what it drew is what the next frame has to clear.
    void end();

private:
    void mark(std::vector<uint8_t>& tiles, int x0, int y0, int x1, int y1) const;

    int width_ = 0, height_ = 0;
    int cols_ = 0, rows_ = 0;
    std::vector<uint8_t> drawn_, before_, dirty_;  // rows_ * cols_, 1 where marked

    struct Open {
        int col0, col1, row0, rows;
    };
    std::vector<Open> open_, next_;  // rectangles still growing downwards, by column
};

}  // namespace kivo::show

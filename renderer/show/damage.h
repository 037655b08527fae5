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
    static constexpr int kTileShift = 3;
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
    void changed(int x0, int y0, int x1, int y1) { mark(dirty_, x0, y0, x1, y1); }

    // Finds the tiles to draw again: drawn or changed in this frame, or drawn
    // in the last one. Appends them to `out` as rectangles of whole tiles,
    // clipped to the target, that do not overlap: tiles next to each other in
    // a row make one rectangle, and rows of the same extent one above the
    // other are merged.
    void collect(std::vector<image::Rect>& out);
    // The same tiles as runs in tile rows: top row first, left to right.
    struct Run {
        int row, col0, col1;  // tiles [col0, col1) of tile row `row`
    };
    const std::vector<Run>& runs() const { return runs_; }

    // Ends the frame: what it drew is what the next frame has to clear.
    void end() { drawn_.swap(before_); }

private:
    struct Tiles {
        int col0, row0, col1, row1;  // inclusive
    };
    // The tiles [x0, x1) x [y0, y1) touches; false if none (off the target).
    bool tiles(int x0, int y0, int x1, int y1, Tiles& t) const;
    // One bit per tile, a row of tiles in words_ 64-bit words.
    void mark(std::vector<uint64_t>& bits, const Tiles& t) const;
    void mark(std::vector<uint64_t>& bits, int x0, int y0, int x1, int y1) const;

    int width_ = 0, height_ = 0;
    int cols_ = 0, rows_ = 0, words_ = 0;
    std::vector<uint64_t> drawn_, before_, dirty_;
    Tiles lastDrawn_{0, 0, -1, -1};  // splats along a trail mostly fall in the same tiles

    struct Open {
        int col0, col1, row0, rows;
    };
    std::vector<Open> open_, next_;  // rectangles still growing downwards, by column
    std::vector<Run> runs_;
};

}  // namespace kivo::show

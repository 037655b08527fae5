// Which parts of a frame have to be drawn again. A grid of square tiles over
// the target is marked where this frame draws, where the last frame drew and
// where the picture underneath changed; each tile also keeps the box of the
// pixels drawn in it. Restoring the last frame's boxes and the changed tiles
// from the picture underneath and then drawing everything gives the same
// pixels as a whole frame drawn afresh, because nothing is drawn outside the
// boxes marked for it and every other pixel already holds the picture
// underneath.
#pragma once

#include <algorithm>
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
    // Called for every splat, so kept inline.
    void drawn(int x0, int y0, int x1, int y1) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, width_);
        y1 = std::min(y1, height_);
        if (x0 >= x1 || y0 >= y1) return;
        const Area& l = lastDrawn_;
        if (x0 >= l.x0 && y0 >= l.y0 && x1 <= l.x1 && y1 <= l.y1) return;
        lastDrawn_ = {x0, y0, x1, y1};
        const Tiles t{x0 >> kTileShift, y0 >> kTileShift, (x1 - 1) >> kTileShift,
                      (y1 - 1) >> kTileShift};
        // Each tile's box of drawn pixels grows to take this one in.
        constexpr int kMask = kTile - 1;
        for (int r = t.row0; r <= t.row1; ++r) {
            const uint8_t by0 = r == t.row0 ? static_cast<uint8_t>(y0 & kMask) : 0;
            const uint8_t by1 = r == t.row1 ? static_cast<uint8_t>(((y1 - 1) & kMask) + 1) : kTile;
            TileBox* box = &drawnBox_[static_cast<size_t>(r) * cols_];
            for (int c = t.col0; c <= t.col1; ++c) {
                const uint8_t bx0 = c == t.col0 ? static_cast<uint8_t>(x0 & kMask) : 0;
                const uint8_t bx1 =
                    c == t.col1 ? static_cast<uint8_t>(((x1 - 1) & kMask) + 1) : kTile;
                TileBox& b = box[c];
                b.x0 = std::min(b.x0, bx0);
                b.y0 = std::min(b.y0, by0);
                b.x1 = std::max(b.x1, bx1);
                b.y1 = std::max(b.y1, by1);
            }
        }
        if ((t.col0 >> 6) != (t.col1 >> 6)) {
            mark(drawn_, t);
            return;
        }
        // Within one word of each row, the usual case: one mask for all rows.
        const uint64_t bits =
            (~uint64_t{0} << (t.col0 & 63)) & (~uint64_t{0} >> (63 - (t.col1 & 63)));
        uint64_t* w = &drawn_[static_cast<size_t>(t.row0) * words_ + (t.col0 >> 6)];
        for (int r = t.row0; r <= t.row1; ++r, w += words_) *w |= bits;
    }
    // The picture underneath changed in [x0, x1) x [y0, y1); clipped to the target.
    void changed(int x0, int y0, int x1, int y1) { mark(dirty_, x0, y0, x1, y1); }

    // Finds the tiles to draw again: drawn or changed in this frame, or drawn
    // in the last one. Appends them to `out` as rectangles of whole tiles,
    // clipped to the target, that do not overlap: tiles next to each other in
    // a row make one rectangle, and rows of the same extent one above the
    // other are merged.
    void collect(std::vector<image::Rect>& out);
    // The tiles to restore from the picture underneath, as runs in tile
    // rows (top row first, left to right): the damage less the tiles that
    // only this frame draws, which still hold that picture.
    struct Run {
        int row, col0, col1;  // tiles [col0, col1) of tile row `row`
    };
    const std::vector<Run>& runs() const { return runs_; }
    // The pixels of a tile to restore, relative to its corner: [x0, x1) x
    // [y0, y1), the box of what the last frame drew there, or the whole tile
    // where the picture underneath changed. Valid after collect() for the
    // tiles of runs(); empty (x1 <= x0) for the others.
    struct TileBox {
        uint8_t x0 = kTile, y0 = kTile, x1 = 0, y1 = 0;
    };
    TileBox restoreBox(int row, int col) const {
        return beforeBox_[static_cast<size_t>(row) * cols_ + col];
    }

    // Ends the frame: what it drew is what the next frame has to clear.
    void end() {
        drawn_.swap(before_);
        drawnBox_.swap(beforeBox_);
    }

private:
    struct Tiles {
        int col0, row0, col1, row1;  // inclusive
    };
    struct Area {
        int x0, y0, x1, y1;  // pixels, half-open
    };
    // The tiles [x0, x1) x [y0, y1) touches; false if none (off the target).
    bool tiles(int x0, int y0, int x1, int y1, Tiles& t) const {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, width_);
        y1 = std::min(y1, height_);
        if (x0 >= x1 || y0 >= y1) return false;
        t = {x0 >> kTileShift, y0 >> kTileShift, (x1 - 1) >> kTileShift, (y1 - 1) >> kTileShift};
        return true;
    }
    // One bit per tile, a row of tiles in words_ 64-bit words.
    void mark(std::vector<uint64_t>& bits, const Tiles& t) const;
    void mark(std::vector<uint64_t>& bits, int x0, int y0, int x1, int y1) const;

    int width_ = 0, height_ = 0;
    int cols_ = 0, rows_ = 0, words_ = 0;
    std::vector<uint64_t> drawn_, before_, dirty_;
    std::vector<TileBox> drawnBox_, beforeBox_;  // per tile, beside drawn_ and before_
    Area lastDrawn_{0, 0, 0, 0};                 // splats along a trail mostly fall on the last one

    struct Open {
        int col0, col1, row0, rows;
    };
    std::vector<Open> open_, next_;  // rectangles still growing downwards, by column
    std::vector<Run> runs_;
    std::vector<uint64_t> row_;  // the damaged tiles of one row of tiles
};

}  // namespace kivo::show

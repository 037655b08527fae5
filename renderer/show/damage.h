// Which parts of a frame have to be drawn again. A grid of square tiles over
// the target is marked where this frame draws, where the last frame drew and
// where the picture underneath changed; each tile also keeps which of its
// rows were drawn on. Restoring those rows of the last frame's tiles and the
// changed tiles whole from the picture underneath, and then drawing
// everything, gives the same pixels as a whole frame drawn afresh, because
// nothing is drawn outside the rows marked for it and every other pixel
// already holds the picture underneath.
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
        // Each tile's rows of drawn pixels grow to take this one in.
        constexpr int kMask = kTile - 1;
        for (int r = t.row0; r <= t.row1; ++r) {
            const uint8_t y0r = r == t.row0 ? static_cast<uint8_t>(y0 & kMask) : 0;
            const uint8_t y1r = r == t.row1 ? static_cast<uint8_t>(((y1 - 1) & kMask) + 1) : kTile;
            TileRows* rows = &drawnRows_[static_cast<size_t>(r) * cols_];
            for (int c = t.col0; c <= t.col1; ++c) {
                rows[c].y0 = std::min(rows[c].y0, y0r);
                rows[c].y1 = std::max(rows[c].y1, y1r);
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
    // The rows of a tile to restore, relative to its top: [y0, y1), those
    // the last frame drew on, or all where the picture underneath changed.
    // Valid after collect() for the tiles of runs(); empty (y1 <= y0) for
    // the others.
    struct TileRows {
        uint8_t y0 = kTile, y1 = 0;
    };
    TileRows restoreRows(int row, int col) const {
        return beforeRows_[static_cast<size_t>(row) * cols_ + col];
    }

    // Ends the frame: what it drew is what the next frame has to clear.
    void end() {
        drawn_.swap(before_);
        drawnRows_.swap(beforeRows_);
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
    std::vector<TileRows> drawnRows_, beforeRows_;  // per tile, beside drawn_ and before_
    Area lastDrawn_{0, 0, 0, 0};  // splats along a trail mostly fall on the last one

    struct Open {
        int col0, col1, row0, rows;
    };
    std::vector<Open> open_, next_;  // rectangles still growing downwards, by column
    std::vector<Run> runs_;
    std::vector<uint64_t> row_;  // the damaged tiles of one row of tiles
};

}  // namespace kivo::show

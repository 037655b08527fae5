// The damage grid: a bit per tile, so that marking a splat and scanning a
// frame's tiles are a few word operations per row of tiles.
#include "renderer/show/damage.h"

#include <algorithm>

namespace kivo::show {
namespace {

// Bits [b0, b1] of a row of words.
void SetBits(uint64_t* row, int b0, int b1) {
    const int w0 = b0 >> 6, w1 = b1 >> 6;
    const uint64_t first = ~uint64_t{0} << (b0 & 63);
    const uint64_t last = ~uint64_t{0} >> (63 - (b1 & 63));
    if (w0 == w1) {
        row[w0] |= first & last;
        return;
    }
    row[w0] |= first;
    for (int w = w0 + 1; w < w1; ++w) row[w] = ~uint64_t{0};
    row[w1] |= last;
}

// The first bit at or after `from` that is `set` (1) or clear (0); `end` if none.
int FindBit(const uint64_t* row, int from, int end, bool set) {
    while (from < end) {
        const int w = from >> 6;
        uint64_t v = set ? row[w] : ~row[w];
        v &= ~uint64_t{0} << (from & 63);
        if (v != 0) return std::min(end, (w << 6) + __builtin_ctzll(v));
        from = (w + 1) << 6;
    }
    return end;
}

}  // namespace

void DamageGrid::reset(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    cols_ = (width_ + kTile - 1) >> kTileShift;
    rows_ = (height_ + kTile - 1) >> kTileShift;
    words_ = (cols_ + 63) >> 6;
    const size_t n = static_cast<size_t>(words_) * static_cast<size_t>(rows_);
    drawn_.assign(n, 0);
    before_.assign(n, 0);
    dirty_.assign(n, 0);
    const size_t tiles = static_cast<size_t>(cols_) * static_cast<size_t>(rows_);
    drawnRows_.assign(tiles, TileRows{});
    beforeRows_.assign(tiles, TileRows{});
    lastDrawn_ = {0, 0, 0, 0};
}

void DamageGrid::begin() {
    lastDrawn_ = {0, 0, 0, 0};
    // The tiles whose rows may hold anything are those the frame before last
    // drew and those of the last frame's restore (collect() widened the
    // changed ones): emptied by their bits rather than all of them.
    for (int r = 0; r < rows_; ++r) {
        const size_t base = static_cast<size_t>(r) * words_;
        for (int w = 0; w < words_; ++w) {
            uint64_t v = drawn_[base + w] | dirty_[base + w];
            while (v != 0) {
                const int c = (w << 6) + __builtin_ctzll(v);
                v &= v - 1;
                drawnRows_[static_cast<size_t>(r) * cols_ + c] = TileRows{};
            }
        }
    }
    std::fill(drawn_.begin(), drawn_.end(), 0);
    std::fill(dirty_.begin(), dirty_.end(), 0);
}

void DamageGrid::mark(std::vector<uint64_t>& bits, const Tiles& t) const {
    for (int r = t.row0; r <= t.row1; ++r) {
        SetBits(&bits[static_cast<size_t>(r) * words_], t.col0, t.col1);
    }
}

void DamageGrid::mark(std::vector<uint64_t>& bits, int x0, int y0, int x1, int y1) const {
    Tiles t;
    if (tiles(x0, y0, x1, y1, t)) mark(bits, t);
}

void DamageGrid::collect(std::vector<image::Rect>& out) {
    auto close = [&](const Open& o) {
        const int x = o.col0 << kTileShift, y = o.row0 << kTileShift;
        out.push_back({x, y, std::min(o.col1 << kTileShift, width_) - x,
                       std::min((o.row0 + o.rows) << kTileShift, height_) - y});
    };
    open_.clear();
    runs_.clear();
    row_.resize(static_cast<size_t>(words_));
    uint64_t* damaged = row_.data();
    for (int r = 0; r < rows_; ++r) {
        const size_t base = static_cast<size_t>(r) * words_;
        // Tiles first drawn in this frame still hold the picture underneath,
        // so only what the last frame drew and what changed is restored; all
        // three are damage.
        uint64_t* restore = &dirty_[base];
        uint64_t any = 0;
        // Where the picture underneath changed, the whole tile is restored.
        for (int w = 0; w < words_; ++w) {
            for (uint64_t v = restore[w]; v != 0; v &= v - 1) {
                const int c = (w << 6) + __builtin_ctzll(v);
                beforeRows_[static_cast<size_t>(r) * cols_ + c] = {0, kTile};
            }
        }
        for (int w = 0; w < words_; ++w) {
            restore[w] |= before_[base + w];
            damaged[w] = restore[w] | drawn_[base + w];
            any |= damaged[w];
        }
        if (any == 0 && open_.empty()) continue;

        for (int c = FindBit(restore, 0, cols_, true); c < cols_;
             c = FindBit(restore, c, cols_, true)) {
            const int c0 = c;
            c = FindBit(restore, c, cols_, false);
            runs_.push_back({r, c0, c});
        }
        // This row's runs of damaged tiles extend the open rectangle of the
        // same extent above them, or open new ones; the rest are finished.
        next_.clear();
        size_t i = 0;
        for (int c = FindBit(damaged, 0, cols_, true); c < cols_;
             c = FindBit(damaged, c, cols_, true)) {
            const int c0 = c;
            c = FindBit(damaged, c, cols_, false);
            while (i < open_.size() && open_[i].col0 < c0) close(open_[i++]);
            if (i < open_.size() && open_[i].col0 == c0 && open_[i].col1 == c) {
                Open o = open_[i++];
                ++o.rows;
                next_.push_back(o);
            } else {
                next_.push_back({c0, c, r, 1});
            }
        }
        while (i < open_.size()) close(open_[i++]);
        open_.swap(next_);
    }
    for (const Open& o : open_) close(o);
    open_.clear();
}

}  // namespace kivo::show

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
    lastDrawn_ = {0, 0, -1, -1};
}

void DamageGrid::begin() {
    lastDrawn_ = {0, 0, -1, -1};
    std::fill(drawn_.begin(), drawn_.end(), 0);
    std::fill(dirty_.begin(), dirty_.end(), 0);
}

bool DamageGrid::tiles(int x0, int y0, int x1, int y1, Tiles& t) const {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width_);
    y1 = std::min(y1, height_);
    if (x0 >= x1 || y0 >= y1) return false;
    t = {x0 >> kTileShift, y0 >> kTileShift, (x1 - 1) >> kTileShift, (y1 - 1) >> kTileShift};
    return true;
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

void DamageGrid::drawn(int x0, int y0, int x1, int y1) {
    Tiles t;
    if (!tiles(x0, y0, x1, y1, t)) return;
    const Tiles& l = lastDrawn_;
    if (t.col0 >= l.col0 && t.col1 <= l.col1 && t.row0 >= l.row0 && t.row1 <= l.row1) return;
    mark(drawn_, t);
    lastDrawn_ = t;
}

void DamageGrid::collect(std::vector<image::Rect>& out) {
    auto close = [&](const Open& o) {
        const int x = o.col0 << kTileShift, y = o.row0 << kTileShift;
        out.push_back({x, y, std::min(o.col1 << kTileShift, width_) - x,
                       std::min((o.row0 + o.rows) << kTileShift, height_) - y});
    };
    open_.clear();
    runs_.clear();
    for (int r = 0; r < rows_; ++r) {
        const size_t base = static_cast<size_t>(r) * words_;
        uint64_t* dirty = &dirty_[base];
        uint64_t any = 0;
        for (int w = 0; w < words_; ++w) {
            dirty[w] |= drawn_[base + w] | before_[base + w];
            any |= dirty[w];
        }
        if (any == 0 && open_.empty()) continue;

        // This row's runs of marked tiles extend the open rectangle of the
        // same extent above them, or open new ones; the rest are finished.
        next_.clear();
        size_t i = 0;
        for (int c = FindBit(dirty, 0, cols_, true); c < cols_;
             c = FindBit(dirty, c, cols_, true)) {
            const int c0 = c;
            c = FindBit(dirty, c, cols_, false);
            runs_.push_back({r, c0, c});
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

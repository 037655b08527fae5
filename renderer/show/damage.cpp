// The damage grid: byte per tile, so marking and scanning stay simple loops.
#include "renderer/show/damage.h"

#include <algorithm>
#include <cstring>

namespace kivo::show {

void DamageGrid::reset(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    cols_ = (width_ + kTile - 1) >> kTileShift;
    rows_ = (height_ + kTile - 1) >> kTileShift;
    const size_t n = static_cast<size_t>(cols_) * static_cast<size_t>(rows_);
    drawn_.assign(n, 0);
    before_.assign(n, 0);
    dirty_.assign(n, 0);
}

void DamageGrid::begin() {
    std::fill(drawn_.begin(), drawn_.end(), 0);
    std::fill(dirty_.begin(), dirty_.end(), 0);
}

void DamageGrid::mark(std::vector<uint8_t>& tiles, int x0, int y0, int x1, int y1) const {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width_);
    y1 = std::min(y1, height_);
    if (x0 >= x1 || y0 >= y1) return;
    const int c0 = x0 >> kTileShift, c1 = (x1 - 1) >> kTileShift;
    const int r0 = y0 >> kTileShift, r1 = (y1 - 1) >> kTileShift;
    for (int r = r0; r <= r1; ++r) {
        std::memset(&tiles[static_cast<size_t>(r) * cols_ + c0], 1,
                    static_cast<size_t>(c1 - c0 + 1));
    }
}

void DamageGrid::drawn(int x0, int y0, int x1, int y1) { mark(drawn_, x0, y0, x1, y1); }

void DamageGrid::changed(int x0, int y0, int x1, int y1) { mark(dirty_, x0, y0, x1, y1); }

void DamageGrid::collect(std::vector<image::Rect>& out) {
    auto close = [&](const Open& o) {
        const int x = o.col0 << kTileShift, y = o.row0 << kTileShift;
        out.push_back({x, y, std::min(o.col1 << kTileShift, width_) - x,
                       std::min((o.row0 + o.rows) << kTileShift, height_) - y});
    };
    open_.clear();
    for (int r = 0; r < rows_; ++r) {
        const size_t base = static_cast<size_t>(r) * cols_;
        uint8_t* dirty = &dirty_[base];
        const uint8_t* drawn = &drawn_[base];
        const uint8_t* before = &before_[base];
        for (int c = 0; c < cols_; ++c) dirty[c] |= drawn[c] | before[c];

        // This row's runs of marked tiles extend the open rectangle of the
        // same extent above them, or open new ones; the rest are finished.
        next_.clear();
        size_t i = 0;
        int c = 0;
        for (;;) {
            while (c < cols_ && dirty[c] == 0) ++c;
            if (c == cols_) break;
            const int c0 = c;
            while (c < cols_ && dirty[c] != 0) ++c;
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

void DamageGrid::end() { drawn_.swap(before_); }

}  // namespace kivo::show

// An owning 32-bit picture (0xAARRGGBB pixels, rows packed, top row first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/pixel_buffer.h"

namespace kivo::image {

class Image {
public:
    Image() = default;
    // A width x height picture filled with `fill`. Negative sizes count as 0.
    Image(int width, int height, uint32_t fill = 0xFF000000u);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    uint32_t* data() { return pixels_.data(); }
    const uint32_t* data() const { return pixels_.data(); }
    uint32_t& at(int x, int y) { return pixels_[Index(x, y)]; }
    uint32_t at(int x, int y) const { return pixels_[Index(x, y)]; }

    PixelBuffer view() { return {pixels_.data(), width_, height_, width_}; }
    ConstPixelBuffer view() const { return {pixels_.data(), width_, height_, width_}; }

private:
    size_t Index(int x, int y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
};

// The bits of a pixel that carry its colour: a capture of the screen gives no
// alpha byte.
inline constexpr uint32_t kColourBits = 0x00FFFFFFu;

// FNV-1a over the pixels, one 32-bit value at a time, row by row (the padding
// beyond width is not read): a frame's fingerprint for comparing runs,
// platforms, and a frame with the screen it was shown on. Only the bits of
// `keep` count.
uint64_t PixelChecksum(ConstPixelBuffer pixels, uint32_t keep = 0xFFFFFFFFu);

}  // namespace kivo::image

// A view of 32-bit pixels as the renderer and a Win32 top-down DIB section see
// them. Portable: no platform headers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo::image {

// One pixel is a uint32_t laid out 0xAARRGGBB, so in memory the bytes are
// B, G, R, A: the layout of a 32-bit top-down Win32 DIB. The alpha byte is not
// used for blending; code here writes it as 0xFF.
struct PixelBuffer {
    uint32_t* pixels = nullptr;  // top row first
    int width = 0;
    int height = 0;
    int pitch = 0;  // distance between rows, in pixels (uint32_t units), >= width

    uint32_t* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; }
};

// The same, read-only.
struct ConstPixelBuffer {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // in pixels

    ConstPixelBuffer() = default;
    ConstPixelBuffer(const uint32_t* p, int w, int h, int pitchPixels)
        : pixels(p), width(w), height(h), pitch(pitchPixels) {}
    ConstPixelBuffer(const PixelBuffer& b)  // NOLINT: a writable view is also readable
        : pixels(b.pixels), width(b.width), height(b.height), pitch(b.pitch) {}

    const uint32_t* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; }
};

// Builds a pixel from 8-bit channels.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

}  // namespace kivo::image

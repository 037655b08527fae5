// File formats written by picgen: 24-bit BMP (image/'s writer) and a multi-size 32-bit ICO.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picgen {

// Top-down RGBA pixels, 4 bytes each, alpha straight (not premultiplied).
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// image/'s 24-bit BMP (bottom-up rows padded to 4 bytes, alpha dropped), marked as 72 dots per
// inch as the pictures always were. Throws std::invalid_argument for an image without pixels.
std::vector<uint8_t> encode_bmp24(const RgbaImage& image);

// ICONDIR, one ICONDIRENTRY per image, then for each image a BITMAPINFOHEADER (height
// doubled for the XOR and AND halves), bottom-up BGRA pixels and a 1-bit AND mask whose rows
// are padded to 4 bytes. Images must be 1..256 pixels square.
std::vector<uint8_t> encode_ico(const std::vector<RgbaImage>& images);

// Writes beside the target and renames over it, so a failed write never leaves a partial
// picture behind. Returns false and sets `error` on failure.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace picgen

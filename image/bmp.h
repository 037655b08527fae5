// Windows bitmap (.BMP) files in memory: a 24-bit writer for snapshots and
// frames, and a reader for the uncompressed 24- and 32-bit files a desktop
// snapshot may come as. File I/O is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "image/pixel_buffer.h"

namespace kivo::image {

// Largest width or height either direction accepts. Together with the check
// that the pixel data is really in the input, this keeps a damaged header from
// asking for a huge allocation.
constexpr int kMaxBmpDimension = 16384;

// Bytes in the headers we write: BITMAPFILEHEADER (14) + BITMAPINFOHEADER (40).
constexpr size_t kBmpHeaderBytes = 54;

// Size of the 24-bit file for a width x height picture, or 0 when either side
// is outside 1..kMaxBmpDimension.
size_t Bmp24FileSize(int width, int height);

// Writes `src` as a 24-bit, uncompressed, bottom-up BMP: "BM" file header,
// 40-byte info header, rows padded to 4 bytes with zeros. The alpha byte is
// dropped. Fails (returns false, leaves `out` empty) when a side is outside
// 1..kMaxBmpDimension or the pixels are missing. `out` is resized, so a caller
// that encodes many frames can reuse one buffer without reallocating.
[[nodiscard]] bool EncodeBmp24(ConstPixelBuffer src, std::vector<uint8_t>& out);
[[nodiscard]] bool EncodeBmp24(ConstPixelBuffer src, std::string& out);

// Writes exactly Bmp24FileSize(src.width, src.height) bytes to `dest`. The
// sizes must already be valid.
void EncodeBmp24To(ConstPixelBuffer src, uint8_t* dest);

// What a bitmap's headers say, checked as ReadBmp checks them.
struct BmpHeader {
    int width = 0;
    int height = 0;  // rows; always positive
    bool topDown = false;
    int bitsPerPixel = 0;      // 24 or 32
    uint32_t pixelOffset = 0;  // where the first stored row starts
    std::string error;         // empty when ReadBmp would read the pixels
    bool ok() const { return error.empty(); }
};

// The most of a file's first bytes that ReadBmpHeader looks at: the file
// header, the info header's first 40 bytes and three colour masks.
constexpr size_t kBmpHeaderPeekBytes = 66;

// Checks a bitmap file of `fileSize` bytes from its first `size` bytes (the
// first min(fileSize, kBmpHeaderPeekBytes) are enough): everything ReadBmp
// checks before it touches a pixel, including that the pixels fit in the
// file, with the same error messages. A caller can so refuse a file before
// reading the rest of it.
BmpHeader ReadBmpHeader(const uint8_t* data, size_t size, uint64_t fileSize);

struct BmpReadResult {
    Image image;        // 0xFFRRGGBB pixels, top row first; empty on error
    std::string error;  // empty on success, otherwise what is wrong with the file
    bool ok() const { return error.empty(); }
};

// Reads an uncompressed bitmap: 24-bit BI_RGB, 32-bit BI_RGB (the fourth byte
// ignored) or 32-bit BI_BITFIELDS with the masks 0xFF0000/0xFF00/0xFF; rows
// bottom-up (positive height) or top-down (negative height); info headers of
// 40 bytes or longer (V4, V5). Anything else, and any damaged or truncated
// file, gives an error message and no image.
BmpReadResult ReadBmp(const uint8_t* data, size_t size);
inline BmpReadResult ReadBmp(std::string_view bytes) {
    return ReadBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace kivo::image

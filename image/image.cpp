// Owning picture.
#include "image/image.h"

namespace kivo::image {

// Both sides become 0 when either is not positive, so a 0x5 request gives an empty picture; the
// vector is sized from the already-clamped members, which are declared before pixels_.
Image::Image(int width, int height, uint32_t fill)
    : width_(width > 0 && height > 0 ? width : 0),
      height_(width > 0 && height > 0 ? height : 0),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill) {}

uint64_t PixelChecksum(ConstPixelBuffer pixels, uint32_t keep) {
    // The 64-bit FNV offset basis; the multiplier below is the 64-bit FNV prime. The mask is
    // applied before each pixel is folded in.
    uint64_t h = 0xCBF29CE484222325ull;
    for (int y = 0; y < pixels.height; ++y) {
        const uint32_t* row = pixels.row(y);
        for (int x = 0; x < pixels.width; ++x) {
            h = (h ^ (row[x] & keep)) * 0x100000001B3ull;
        }
    }
    return h;
}

}  // namespace kivo::image

// Any bytes: the BMP reader never crashes and never allocates more than the
// input can fill; its header check agrees with it from the first bytes alone;
// whatever it accepts has a sane size and survives being written and read
// again unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/bmp.h"

using kivo::image::BmpReadResult;
using kivo::image::kMaxBmpDimension;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const BmpReadResult first = kivo::image::ReadBmp(data, size);
    // The headers alone, from the first bytes only (a copy, so that a read
    // past them is caught), give the whole file's verdict.
    const std::vector<uint8_t> head(data, data + std::min(size, kivo::image::kBmpHeaderPeekBytes));
    if (kivo::image::ReadBmpHeader(head.data(), head.size(), size).error != first.error) abort();
    if (!first.ok()) {
        if (!first.image.empty()) abort();
        return 0;
    }
    const auto& img = first.image;
    if (img.width() < 1 || img.height() < 1 || img.width() > kMaxBmpDimension ||
        img.height() > kMaxBmpDimension) {
        abort();
    }
    // Every pixel needs at least 3 bytes of input.
    if (static_cast<uint64_t>(img.width()) * img.height() * 3 > size) abort();

    std::vector<uint8_t> again;
    if (!kivo::image::EncodeBmp24(img.view(), again)) abort();
    const BmpReadResult second = kivo::image::ReadBmp(again.data(), again.size());
    if (!second.ok() || second.image.width() != img.width() ||
        second.image.height() != img.height()) {
        abort();
    }
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (second.image.at(x, y) != img.at(x, y)) abort();
        }
    }
    return 0;
}

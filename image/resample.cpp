#include "image/resample.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/bmp.h"

namespace kivo::image {
namespace {

// One source pixel's share of one destination pixel, along one axis.
struct Tap {
    int source;
    uint32_t weight;
};

// The taps of every destination pixel along an axis of `from` source pixels
// mapped onto `to` destination ones. Measured in units of 1/(from*to) of the
// axis, source pixel s covers [s*to, (s+1)*to) and destination pixel d covers
// [d*from, (d+1)*from): the weights are whole numbers and each destination
// pixel's add up to `from`.
std::vector<std::vector<Tap>> Taps(int from, int to) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
    for (int d = 0; d < to; ++d) {
        const int64_t begin = static_cast<int64_t>(d) * from;
        const int64_t end = begin + from;
        for (int s = static_cast<int>(begin / to); s < from && static_cast<int64_t>(s) * to < end;
             ++s) {
            const int64_t lo = std::max<int64_t>(begin, static_cast<int64_t>(s) * to);
            const int64_t hi = std::min<int64_t>(end, static_cast<int64_t>(s + 1) * to);
            if (hi > lo)
                taps[static_cast<size_t>(d)].push_back({s, static_cast<uint32_t>(hi - lo)});
        }
    }
    return taps;
}

}  // namespace

void ResampleArea(ConstPixelBuffer src, PixelBuffer dst) {
    auto fits = [](int w, int h) {
        return w >= 1 && h >= 1 && w <= kMaxBmpDimension && h <= kMaxBmpDimension;
    };
    if (!src.pixels || !dst.pixels || !fits(src.width, src.height) ||
        !fits(dst.width, dst.height)) {
        return;
    }
    const auto across = Taps(src.width, dst.width);
    const auto down = Taps(src.height, dst.height);
    // Each source row averaged across, kept as unrounded sums (at most
    // 255 * src.width per channel) so the second pass loses nothing.
    std::vector<uint32_t> rows(static_cast<size_t>(src.height) * dst.width * 3);
    for (int y = 0; y < src.height; ++y) {
        const uint32_t* in = src.row(y);
        uint32_t* out = &rows[static_cast<size_t>(y) * dst.width * 3];
        for (int x = 0; x < dst.width; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            for (const Tap& t : across[static_cast<size_t>(x)]) {
                const uint32_t p = in[t.source];
                r += ((p >> 16) & 0xFF) * t.weight;
                g += ((p >> 8) & 0xFF) * t.weight;
                b += (p & 0xFF) * t.weight;
            }
            out[3 * x] = r;
            out[3 * x + 1] = g;
            out[3 * x + 2] = b;
        }
    }
    const uint64_t total = static_cast<uint64_t>(src.width) * static_cast<uint64_t>(src.height);
    for (int y = 0; y < dst.height; ++y) {
        uint32_t* out = dst.row(y);
        for (int x = 0; x < dst.width; ++x) {
            uint64_t sum[3] = {0, 0, 0};
            for (const Tap& t : down[static_cast<size_t>(y)]) {
                const uint32_t* in = &rows[(static_cast<size_t>(t.source) * dst.width + x) * 3];
                for (int c = 0; c < 3; ++c) sum[c] += static_cast<uint64_t>(in[c]) * t.weight;
            }
            uint32_t channel[3];
            for (int c = 0; c < 3; ++c) {
                channel[c] = static_cast<uint32_t>((sum[c] + total / 2) / total);
            }
            out[x] = Rgb(channel[0], channel[1], channel[2]);
        }
    }
}

}  // namespace kivo::image

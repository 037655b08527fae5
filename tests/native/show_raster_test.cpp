// Rasterizer primitives: the SSE2 paths give exactly the scalar results, and
// every write stays inside the target.
#include <gtest/gtest.h>

#include <vector>

#include "image/image.h"
#include "renderer/show/marks.h"
#include "renderer/show/raster.h"
#include "renderer/show/rng.h"

namespace kivo::show {
namespace {

// Random opaque pixels: the top byte is forced to 0xFF so only the colour channels vary.
image::Image Noise(int w, int h, uint64_t seed) {
    Rng rng(seed);
    image::Image img(w, h);
    for (int i = 0; i < w * h; ++i) img.data()[i] = rng.next() | 0xFF000000u;
    return img;
}

TEST(ShowRaster, SplatFastPathsMatchScalarEverywhere) {
    // Random kernels, colours (overdriven too) and centres, many of them
    // hanging over an edge of a small odd-sized target; every SIMD path this
    // processor runs (and the one AddSplat picks) against the scalar one.
    std::vector<RasterPath> paths = RasterPaths();
    // Appends the dispatching entry points under the name "chosen", so whichever path they select
    // is compared against the scalar code as well.
    paths.push_back({"chosen", AddSplat, AddSplatOver, BlendRowOver});
    for (const RasterPath& path : paths) {
        SCOPED_TRACE(path.name);
        // Each path gets a fresh Rng and the same noise, so it sees the very same splat sequence
        // as its scalar twin.
        Rng rng(1);
        image::Image fast = Noise(37, 23, 2), slow = fast;
        for (int i = 0; i < 400; ++i) {
            const KernelShape shape = (i & 1) ? KernelShape::Soft : KernelShape::Glow;
            const Kernel k = MakeKernel(shape, rng.range(0.5f, 20.0f));
            // Centres run from -20 to 59 across a 37-wide target and from -20 to 49 down a 23-tall
            // one, so many kernels hang over an edge.
            const int cx = static_cast<int>(rng.below(80)) - 20,
                      cy = static_cast<int>(rng.below(70)) - 20;
            Color16 c;
            // Channel values above 255 (up to 699, 299 and 65535) check that both paths treat
            // colour beyond one byte alike.
            c.r = static_cast<uint16_t>(rng.below(700));
            c.g = static_cast<uint16_t>(rng.below(300));
            c.b = static_cast<uint16_t>(rng.below(65536));
            // Every third splat goes through the variant that takes a cover value.
            if (i % 3 == 0) {
                const int cover = static_cast<int>(rng.below(300)) - 20;  // clamped to 0..256
                path.addSplatOver(fast.view(), k, cx, cy, c, cover);
                AddSplatOverScalar(slow.view(), k, cx, cy, c, cover);
            } else {
                path.addSplat(fast.view(), k, cx, cy, c);
                AddSplatScalar(slow.view(), k, cx, cy, c);
            }
        }
        // The whole target is compared only after all 400 splats.
        for (int i = 0; i < 37 * 23; ++i) ASSERT_EQ(fast.data()[i], slow.data()[i]) << i;
    }
}

TEST(ShowRaster, BlendAndDarkenFastPathsMatchScalar) {
    Rng rng(3);
    for (const RasterPath& path : RasterPaths()) {
        // The lengths sit around multiples of four, the number of 32-bit pixels in one SSE2
        // register, so both the vector body and every leftover tail run.
        for (int n : {1, 3, 4, 5, 8, 9, 12, 15, 17, 64}) {
            SCOPED_TRACE(::testing::Message() << path.name << " " << n);
            image::Image a = Noise(n, 1, 4 + n), b = a;
            const image::Image color = Noise(n, 1, 40 + n);
            std::vector<uint8_t> keep(n);
            for (auto& k : keep) k = static_cast<uint8_t>(rng.below(256));
            // Forces the two extreme keep values, 255 and 0, into the row.
            keep[0] = 255;
            if (n > 1) keep[1] = 0;
            path.blendRowOver(a.data(), color.data(), keep.data(), n);
            BlendRowOverScalar(b.data(), color.data(), keep.data(), n);
            for (int i = 0; i < n; ++i) ASSERT_EQ(a.data()[i], b.data()[i]) << i;
        }
    }

    MarkSprites sprites;
    image::Image fast = Noise(90, 60, 9), slow = fast;
    // One mark per level from 0 to kMarkLevels inclusive, with the sprite size argument 6 + level.
    for (int level = 0; level <= kMarkLevels; ++level) {
        Mark m;
        m.sprite = sprites.get(6.0f + static_cast<float>(level), static_cast<uint32_t>(level));
        m.x = static_cast<int>(rng.below(110)) - 10;
        m.y = static_cast<int>(rng.below(80)) - 10;
        m.level = level;
        // clip is the part of the mark's square sprite that lies inside the 90x60 image; a mark
        // lying wholly outside leaves it empty and is skipped.
        const Rect clip{std::max(0, m.x0()), std::max(0, m.y0()),
                        std::min(90, m.x0() + m.sprite->size),
                        std::min(60, m.y0() + m.sprite->size)};
        if (clip.empty()) continue;
        // The dispatched DarkenWithMark runs on one copy and the scalar one on an identical copy.
        DarkenWithMark(fast, m, clip);
        DarkenWithMarkScalar(slow, m, clip);
    }
    for (int i = 0; i < 90 * 60; ++i) ASSERT_EQ(fast.data()[i], slow.data()[i]) << i;
}

TEST(ShowRaster, SplatsNeverTouchPixelsOutsideTheTarget) {
    // A 9x7 target inside a larger buffer whose margin must stay as it was.
    constexpr int kPitch = 21, kRows = 19, kX = 6, kY = 5, kW = 9, kH = 7;
    std::vector<uint32_t> buffer(kPitch * kRows, 0x12345678u);
    // The view starts at column 6, row 5 of the 21-wide buffer and keeps the buffer's pitch, so
    // the target's rows are 21 pixels apart.
    const image::PixelBuffer target{buffer.data() + kY * kPitch + kX, kW, kH, kPitch};
    Color16 white;
    // 4000 per channel, with a radius-30 glow swept over centres from -40 to 49, must drive every
    // target pixel to full white.
    white.r = white.g = white.b = 4000;
    const Kernel big = MakeKernel(KernelShape::Glow, 30.0f);
    for (int cy = -40; cy <= 47; cy += 3) {
        for (int cx = -40; cx <= 49; cx += 3) AddSplat(target, big, cx, cy, white);
    }
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kPitch; ++x) {
            const bool inside = x >= kX && x < kX + kW && y >= kY && y < kY + kH;
            if (inside) {
                // Inside, only the colour bits are checked; outside, all 32 bits must be
                // unchanged, alpha included.
                EXPECT_EQ(buffer[y * kPitch + x] & 0xFFFFFF, 0xFFFFFFu);
            } else {
                EXPECT_EQ(buffer[y * kPitch + x], 0x12345678u) << x << "," << y;
            }
        }
    }
}

TEST(ShowRaster, ShiftedCopyMovesThePictureAndFillsTheRest) {
    const image::Image src = Noise(13, 9, 5);
    struct Case {
        int dx, dy, dw, dh;  // shift and target size
    };
    // The cases are: no shift; shifts each way; shifts that move the picture wholly out (20
    // across, -30 down on a 13x9 source); a target bigger and one smaller than the source; and a
    // 1x1 target.
    const Case cases[] = {{0, 0, 13, 9},   {3, 2, 13, 9},  {-4, -1, 13, 9}, {20, 0, 13, 9},
                          {0, -30, 13, 9}, {1, 1, 20, 12}, {-2, 3, 5, 4},   {0, 0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy << " " << c.dw << "x" << c.dh);
        // The target is prefilled, so any pixel CopyShifted leaves unwritten shows up as a
        // mismatch.
        image::Image dst(c.dw, c.dh, 0xDEADBEEFu);
        CopyShifted(dst.view(), src.view(), c.dx, c.dy, 0xFF000000u);
        for (int y = 0; y < c.dh; ++y) {
            for (int x = 0; x < c.dw; ++x) {
                // Target pixel (x, y) should come from source (x - dx, y - dy). For example, with
                // dx 3, target column 3 shows source column 0 and columns 0 to 2 get the fill.
                const int sx = x - c.dx, sy = y - c.dy;
                const bool covered = sx >= 0 && sy >= 0 && sx < src.width() && sy < src.height();
                ASSERT_EQ(dst.at(x, y), covered ? src.at(sx, sy) : 0xFF000000u) << x << "," << y;
            }
        }
    }
}

TEST(ShowRaster, KernelsAreRoundAndBrightestInTheMiddle) {
    for (KernelShape shape : {KernelShape::Soft, KernelShape::Glow}) {
        for (float r : {0.5f, 1.0f, 2.5f, 7.25f, 40.0f}) {
            SCOPED_TRACE(::testing::Message() << static_cast<int>(shape) << " " << r);
            const Kernel k = MakeKernel(shape, r);
            auto at = [&](int x, int y) { return k.values[static_cast<size_t>(y) * k.stride + x]; };
            const int c = k.radius;
            EXPECT_EQ(at(c, c), 255);
            if (k.radius >= 2) {
                EXPECT_EQ(at(0, 0), 0);  // round, not square
            }
            for (int y = 0; y < k.size; ++y) {
                for (int x = 0; x < k.size; ++x) {
                    ASSERT_LE(at(x, y), at(c, c));
                    // The mirror in x together with the transpose force all eight symmetric copies
                    // of a value to be equal.
                    ASSERT_EQ(at(x, y), at(k.size - 1 - x, y));
                    ASSERT_EQ(at(x, y), at(y, x));
                    const bool inSpan = x >= k.spanBegin[y] && x < k.spanEnd[y];
                    // spanBegin and spanEnd bound, per row, the columns that may be non-zero, with
                    // the end excluded; anything outside that span must be 0.
                    if (!inSpan) {
                        ASSERT_EQ(at(x, y), 0);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace kivo::show

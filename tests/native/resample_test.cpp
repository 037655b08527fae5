// Area-averaging resize: exact averages where pixels split evenly or unevenly,
// each channel on its own, a flat colour that stays flat at an awkward ratio,
// and sizes it leaves alone.
#include "image/resample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/image.h"

namespace kivo::image {
namespace {

Image Row(const std::vector<uint32_t>& pixels) {
    Image img(static_cast<int>(pixels.size()), 1);
    for (size_t i = 0; i < pixels.size(); ++i) img.at(static_cast<int>(i), 0) = pixels[i];
    return img;
}

Image Resampled(const Image& src, int width, int height) {
    Image dst(width, height, 0x12345678u);
    ResampleArea(src.view(), dst.view());
    return dst;
}

TEST(ResampleArea, SameSizeCopiesAndSetsAlpha) {
    const Image src = Row({0x00102030, 0x80405060, 0xFF708090});
    const Image dst = Resampled(src, 3, 1);
    EXPECT_EQ(dst.at(0, 0), 0xFF102030u);
    EXPECT_EQ(dst.at(1, 0), 0xFF405060u);
    EXPECT_EQ(dst.at(2, 0), 0xFF708090u);
}

// One row in, one row out: each new pixel is the covered old pixels' mean.
TEST(ResampleArea, AveragesWhatEachNewPixelCovers) {
    struct Case {
        const char* what;
        std::vector<uint32_t> in;
        std::vector<uint32_t> out;
    } cases[] = {
        // Halving: pairs.
        {"2:1",
         {Rgb(0, 0, 0), Rgb(100, 50, 255), Rgb(10, 20, 30), Rgb(30, 40, 50)},
         {Rgb(50, 25, 128), Rgb(20, 30, 40)}},
        // 3:2: the middle pixel is split, half to each side (0*1 + 90*0.5) / 1.5.
        {"3:2",
         {Rgb(0, 0, 0), Rgb(90, 90, 90), Rgb(180, 180, 180)},
         {Rgb(30, 30, 30), Rgb(150, 150, 150)}},
        // Each channel on its own.
        {"channels",
         {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(255, 255, 255)},
         {Rgb(128, 128, 0), Rgb(128, 128, 255)}},
        // Widening repeats or splits the old pixels.
        {"1:2", {Rgb(10, 20, 30)}, {Rgb(10, 20, 30), Rgb(10, 20, 30)}},
        {"2:3", {Rgb(0, 0, 0), Rgb(90, 90, 90)}, {Rgb(0, 0, 0), Rgb(45, 45, 45), Rgb(90, 90, 90)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image dst = Resampled(Row(c.in), static_cast<int>(c.out.size()), 1);
        for (size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_EQ(dst.at(static_cast<int>(i), 0), c.out[i]) << "pixel " << i;
        }
    }
}

// Rows average like columns: a 2x2 block becomes its mean.
TEST(ResampleArea, AveragesRowsAndColumnsTogether) {
    Image src(2, 2);
    src.at(0, 0) = Rgb(0, 0, 0);
    src.at(1, 0) = Rgb(40, 0, 0);
    src.at(0, 1) = Rgb(80, 0, 0);
    src.at(1, 1) = Rgb(120, 0, 0);
    EXPECT_EQ(Resampled(src, 1, 1).at(0, 0), Rgb(60, 0, 0));
    const Image tall = Resampled(src, 2, 1);
    EXPECT_EQ(tall.at(0, 0), Rgb(40, 0, 0));
    EXPECT_EQ(tall.at(1, 0), Rgb(80, 0, 0));
}

// The banner's own sizes (360 x 112 into 353 x 110 at 96 DPI): a flat colour
// stays exactly flat, with no rounding drift at the seams.
TEST(ResampleArea, FlatColourStaysFlatAtAnAwkwardRatio) {
    const Image src(360, 112, Rgb(201, 17, 99));
    const Image dst = Resampled(src, 353, 110);
    for (int y = 0; y < dst.height(); ++y) {
        for (int x = 0; x < dst.width(); ++x) {
            ASSERT_EQ(dst.at(x, y), Rgb(201, 17, 99)) << x << "," << y;
        }
    }
}

TEST(ResampleArea, LeavesTheDestinationAloneForSizesItCannotTake) {
    const Image src(4, 4, Rgb(1, 2, 3));
    Image dst(2, 2, 0x12345678u);
    ResampleArea({src.data(), 0, 4, 4}, dst.view());
    ResampleArea({nullptr, 4, 4, 4}, dst.view());
    EXPECT_EQ(dst.at(0, 0), 0x12345678u);
    EXPECT_EQ(dst.at(1, 1), 0x12345678u);
}

}  // namespace
}  // namespace kivo::image

// The 24-bit BMP writer: exact bytes of a small picture whose rows need
// padding, sizes it refuses, and pictures read back unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/bmp.h"
#include "image/image.h"

namespace kivo::image {
namespace {

TEST(BmpWriter, ThreeByTwoGoldenBytes) {
    // Rows of 3 pixels are 9 bytes, padded to 12; the bottom row comes first.
    Image img(3, 2);
    img.at(0, 0) = 0xFF112233;
    img.at(1, 0) = 0xFF445566;
    img.at(2, 0) = 0xFF778899;
    img.at(0, 1) = 0xFFAABBCC;
    img.at(1, 1) = 0x00DDEEFF;  // the alpha byte is not written
    img.at(2, 1) = 0x80010203;
    const std::vector<uint8_t> expected = {
        'B',  'M',  78,   0,    0,    0,    0,    0,    0,    0, 54, 0, 0, 0,  // file header
        40,   0,    0,    0,    3,    0,    0,    0,    2,    0, 0,  0, 1, 0,
        24,   0,  // size, width, height, planes, bpp
        0,    0,    0,    0,    24,   0,    0,    0,    0,    0, 0,  0, 0, 0,
        0,    0,                                      // BI_RGB, image bytes, resolution
        0,    0,    0,    0,    0,    0,    0,    0,  // colours used, important
        0xCC, 0xBB, 0xAA, 0xFF, 0xEE, 0xDD, 0x03, 0x02, 0x01, 0, 0,  0,  // bottom row
        0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0, 0,  0,  // top row
    };
    std::vector<uint8_t> out;
    ASSERT_TRUE(EncodeBmp24(img.view(), out));
    EXPECT_EQ(out, expected);
    EXPECT_EQ(Bmp24FileSize(3, 2), expected.size());

    std::string asString;
    ASSERT_TRUE(EncodeBmp24(img.view(), asString));
    EXPECT_EQ(std::vector<uint8_t>(asString.begin(), asString.end()), expected);
}

TEST(BmpWriter, ReadsSourceRowsByPitch) {
    // The same picture inside a wider buffer (pitch 5) encodes the same.
    Image img(3, 2);
    std::vector<uint32_t> wide(10, 0xFFFFFFFF);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            img.at(x, y) = 0xFF000000u | static_cast<uint32_t>(x * 0x10203 + y * 0x70605);
            wide[y * 5 + x] = img.at(x, y);
        }
    }
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(EncodeBmp24(img.view(), a));
    ASSERT_TRUE(EncodeBmp24(ConstPixelBuffer(wide.data(), 3, 2, 5), b));
    EXPECT_EQ(a, b);
}

TEST(BmpWriter, RefusesSizesItCannotWrite) {
    std::vector<uint32_t> px(4, 0);
    struct Case {
        const char* name;
        ConstPixelBuffer src;
    };
    const Case cases[] = {
        {"zero width", ConstPixelBuffer(px.data(), 0, 1, 1)},
        {"zero height", ConstPixelBuffer(px.data(), 1, 0, 1)},
        {"negative", ConstPixelBuffer(px.data(), -3, 1, 1)},
        {"too wide", ConstPixelBuffer(px.data(), kMaxBmpDimension + 1, 1, kMaxBmpDimension + 1)},
        {"no pixels", ConstPixelBuffer(nullptr, 2, 2, 2)},
        {"pitch below width", ConstPixelBuffer(px.data(), 2, 2, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out = {1, 2, 3};
        EXPECT_FALSE(EncodeBmp24(c.src, out));
        EXPECT_TRUE(out.empty());
    }
    EXPECT_EQ(Bmp24FileSize(0, 5), 0u);
    EXPECT_EQ(Bmp24FileSize(kMaxBmpDimension, kMaxBmpDimension),
              54u + size_t{kMaxBmpDimension} * 3 * kMaxBmpDimension);
}

TEST(BmpWriter, EveryWidthRoundTrips) {
    // Widths 1..9 cover every padding and every tail of the four-pixel packer.
    for (int w = 1; w <= 9; ++w) {
        SCOPED_TRACE(w);
        Image img(w, 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < w; ++x) {
                img.at(x, y) =
                    0xFF000000u | (static_cast<uint32_t>(x * 37 + y * 101) * 2654435761u >> 8);
            }
        }
        std::vector<uint8_t> out;
        ASSERT_TRUE(EncodeBmp24(img.view(), out));
        EXPECT_EQ(out.size(), Bmp24FileSize(w, 3));
        const BmpReadResult back = ReadBmp(out.data(), out.size());
        ASSERT_TRUE(back.ok()) << back.error;
        ASSERT_EQ(back.image.width(), w);
        ASSERT_EQ(back.image.height(), 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(back.image.at(x, y), img.at(x, y)) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace kivo::image

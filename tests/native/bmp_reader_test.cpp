// The BMP reader: the layouts a snapshot can come in, and damaged headers
// that must give an error (never a crash or a huge allocation).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "image/bmp.h"
#include "image/image.h"

namespace kivo::image {
namespace {

uint32_t Pattern(int x, int y) {
    return Rgb(static_cast<uint32_t>(x * 40 + y) & 0xFF, static_cast<uint32_t>(y * 50 + x) & 0xFF,
               static_cast<uint32_t>(7 * x + 3 * y) & 0xFF);
}

// A file built field by field, so each case can damage exactly one thing.
struct Spec {
    int32_t width = 3;
    int32_t height = 2;  // negative: top-down
    uint16_t planes = 1;
    uint16_t bpp = 24;
    uint32_t compression = 0;
    uint32_t infoSize = 40;
    bool masksAfterHeader = false;  // three masks after a 40-byte header
    uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    uint32_t gap = 0;      // bytes between the headers and the pixels
    int64_t offBits = -1;  // -1: where the pixels really start
    bool dropLastPadding = false;
    int64_t truncateBy = 0;  // bytes cut off the end
};

void Put(std::vector<uint8_t>& v, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> Build(const Spec& s) {
    const uint32_t extraMasks = s.masksAfterHeader ? 12 : 0;
    const uint32_t headers = 14 + s.infoSize + extraMasks;
    const uint32_t pixelsAt = headers + s.gap;
    std::vector<uint8_t> f(pixelsAt, 0);
    f[0] = 'B';
    f[1] = 'M';
    Put(f, 10, s.offBits < 0 ? pixelsAt : static_cast<uint32_t>(s.offBits), 4);
    Put(f, 14, s.infoSize, 4);
    if (s.infoSize >= 40) {
        Put(f, 18, static_cast<uint32_t>(s.width), 4);
        Put(f, 22, static_cast<uint32_t>(s.height), 4);
        Put(f, 26, s.planes, 2);
        Put(f, 28, s.bpp, 2);
        Put(f, 30, s.compression, 4);
    }
    if (s.masksAfterHeader || s.infoSize >= 52) {
        for (int i = 0; i < 3; ++i) Put(f, 54 + 4 * i, s.masks[i], 4);
    }
    const int w = s.width > 0 && s.width <= 64 ? s.width : 0;
    const int h = s.height == INT32_MIN ? 0 : std::abs(s.height) <= 64 ? std::abs(s.height) : 0;
    const int bytesPerPixel = s.bpp / 8;
    const size_t stride = (static_cast<size_t>(w) * bytesPerPixel + 3) & ~size_t{3};
    for (int row = 0; row < h; ++row) {
        const int y = s.height < 0 ? row : h - 1 - row;  // picture row stored at this file row
        std::vector<uint8_t> line(stride, 0);
        for (int x = 0; x < w && bytesPerPixel >= 3; ++x) {
            const uint32_t p = Pattern(x, y);
            line[x * bytesPerPixel + 0] = static_cast<uint8_t>(p);
            line[x * bytesPerPixel + 1] = static_cast<uint8_t>(p >> 8);
            line[x * bytesPerPixel + 2] = static_cast<uint8_t>(p >> 16);
            if (bytesPerPixel == 4) line[x * 4 + 3] = 0x5A;  // ignored by the reader
        }
        if (row == h - 1 && s.dropLastPadding) line.resize(static_cast<size_t>(w) * bytesPerPixel);
        f.insert(f.end(), line.begin(), line.end());
    }
    Put(f, 2, static_cast<uint32_t>(f.size()), 4);
    f.resize(
        static_cast<size_t>(std::max<int64_t>(0, static_cast<int64_t>(f.size()) - s.truncateBy)));
    return f;
}

struct GoodCase {
    const char* name;
    Spec spec;
};

// Files of every layout the reader takes.
std::vector<GoodCase> GoodCases() {
    auto spec = [](auto change) {
        Spec s;
        change(s);
        return s;
    };
    return {
        {"24-bit bottom-up", Spec{}},
        {"24-bit top-down", spec([](Spec& s) { s.height = -2; })},
        {"24-bit width 1, rows padded", spec([](Spec& s) {
             s.width = 1;
             s.height = 3;
         })},
        {"32-bit BI_RGB", spec([](Spec& s) { s.bpp = 32; })},
        {"32-bit top-down", spec([](Spec& s) {
             s.bpp = 32;
             s.height = -4;
         })},
        {"32-bit bit fields after the header", spec([](Spec& s) {
             s.bpp = 32;
             s.compression = 3;
             s.masksAfterHeader = true;
         })},
        {"32-bit bit fields in a V5 header", spec([](Spec& s) {
             s.bpp = 32;
             s.compression = 3;
             s.infoSize = 124;
         })},
        {"V4 header", spec([](Spec& s) { s.infoSize = 108; })},
        {"colour table gap before the pixels", spec([](Spec& s) { s.gap = 1024; })},
        {"last row's padding missing", spec([](Spec& s) {
             s.width = 5;
             s.dropLastPadding = true;
         })},
    };
}

TEST(BmpReader, ReadsTheLayoutsASnapshotMayUse) {
    const std::vector<GoodCase> cases = GoodCases();
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = Build(c.spec);
        const BmpReadResult r = ReadBmp(file.data(), file.size());
        ASSERT_TRUE(r.ok()) << r.error;
        const int h = std::abs(c.spec.height);
        ASSERT_EQ(r.image.width(), c.spec.width);
        ASSERT_EQ(r.image.height(), h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < c.spec.width; ++x) {
                ASSERT_EQ(r.image.at(x, y), Pattern(x, y)) << x << "," << y;
            }
        }
    }
}

struct BadCase {
    const char* name;
    std::vector<uint8_t> file;
    const char* mentions;  // a piece of the error message
};

// Damaged files, each with a piece of the error it must give.
std::vector<BadCase> BadCases() {
    auto with = [](auto change) {
        Spec s;
        change(s);
        return Build(s);
    };
    std::vector<uint8_t> notBm = Build(Spec{});
    notBm[0] = 'P';
    return {
        {"empty", {}, "too short"},
        {"ten bytes", std::vector<uint8_t>(10, 'B'), "too short"},
        {"no signature", notBm, "\"BM\""},
        {"core header", with([](Spec& s) { s.infoSize = 12; }), "info header of 12"},
        {"info header cut", with([](Spec& s) {
             s.truncateBy = 70;
             s.infoSize = 124;
         }),
         "truncated"},
        {"zero width", with([](Spec& s) { s.width = 0; }), "no pixels"},
        {"negative width", with([](Spec& s) { s.width = -3; }), "no pixels"},
        {"zero height", with([](Spec& s) { s.height = 0; }), "no pixels"},
        {"too wide", with([](Spec& s) { s.width = kMaxBmpDimension + 1; }), "too large"},
        {"too tall top-down", with([](Spec& s) { s.height = -(kMaxBmpDimension + 1); }),
         "too large"},
        {"most negative height", with([](Spec& s) { s.height = INT32_MIN; }), "too large"},
        {"two planes", with([](Spec& s) { s.planes = 2; }), "planes"},
        {"8 bits per pixel", with([](Spec& s) { s.bpp = 8; }), "8 bits per pixel"},
        {"16 bits per pixel", with([](Spec& s) { s.bpp = 16; }), "16 bits per pixel"},
        {"run-length compressed", with([](Spec& s) { s.compression = 1; }), "compression 1"},
        {"bit fields at 24 bits", with([](Spec& s) {
             s.compression = 3;
             s.masksAfterHeader = true;
         }),
         "32 bits"},
        {"other masks", with([](Spec& s) {
             s.bpp = 32;
             s.compression = 3;
             s.masksAfterHeader = true;
             s.masks[0] = 0xFF;
             s.masks[2] = 0xFF0000;
         }),
         "masks"},
        {"pixel offset inside the headers", with([](Spec& s) { s.offBits = 20; }), "offset"},
        {"pixel offset past the end", with([](Spec& s) { s.offBits = 1 << 30; }), "offset"},
        {"pixels cut short", with([](Spec& s) { s.truncateBy = 4; }), "truncated"},
        {"huge picture in a tiny file", with([](Spec& s) {
             s.width = kMaxBmpDimension;
             s.height = kMaxBmpDimension;
         }),
         "truncated"},
    };
}

TEST(BmpReader, DamagedFilesGiveAClearError) {
    const std::vector<BadCase> cases = BadCases();
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BmpReadResult r = ReadBmp(c.file.data(), c.file.size());
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.image.empty());
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    }
}

TEST(BmpReader, MasksCutOffAfterTheHeader) {
    // A 40-byte header announcing bit fields, with the file ending in the masks.
    Spec s;
    s.bpp = 32;
    s.compression = 3;
    s.masksAfterHeader = true;
    std::vector<uint8_t> f = Build(s);
    f.resize(14 + 40 + 6);
    const BmpReadResult r = ReadBmp(f.data(), f.size());
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("masks are truncated"), std::string::npos) << r.error;
}

// The headers alone, from the first bytes of the file and its size, give the
// verdict the whole file gets: a caller can refuse a file before reading its
// pixels, and takes no file that the reader would then refuse.
TEST(BmpReader, HeadersAloneGiveTheWholeFilesVerdict) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const GoodCase& c : GoodCases()) files.emplace_back(c.name, Build(c.spec));
    for (const BadCase& c : BadCases()) files.emplace_back(c.name, c.file);
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        const BmpReadResult whole = ReadBmp(file.data(), file.size());
        const size_t peek = std::min(file.size(), kBmpHeaderPeekBytes);
        // Only the peeked bytes are in hand; the rest of the buffer is not read.
        const std::vector<uint8_t> head(file.begin(), file.begin() + static_cast<ptrdiff_t>(peek));
        const BmpHeader h = ReadBmpHeader(head.data(), head.size(), file.size());
        EXPECT_EQ(h.error, whole.error);
        if (!whole.ok()) continue;
        EXPECT_EQ(h.width, whole.image.width());
        EXPECT_EQ(h.height, whole.image.height());
        EXPECT_TRUE(h.bitsPerPixel == 24 || h.bitsPerPixel == 32);
    }
}

// A file far larger than its headers claim is judged by its headers and its
// size; a file that claims more pixels than it holds is refused unread.
TEST(BmpReader, HeadersJudgeByTheFileSizeNotTheBytesInHand) {
    Spec s;
    s.width = 64;
    s.height = 48;
    const std::vector<uint8_t> file = Build(s);
    const std::vector<uint8_t> head(file.begin(), file.begin() + kBmpHeaderPeekBytes);
    EXPECT_TRUE(ReadBmpHeader(head.data(), head.size(), file.size()).ok());
    // Trailing bytes past the pixels do not matter to the reader.
    EXPECT_TRUE(ReadBmpHeader(head.data(), head.size(), uint64_t{1} << 40).ok());
    const BmpHeader cut = ReadBmpHeader(head.data(), head.size(), file.size() - 1);
    EXPECT_NE(cut.error.find("truncated"), std::string::npos) << cut.error;
    // Fewer bytes in hand than the headers need: an error, never a read past them.
    const BmpHeader shortHead = ReadBmpHeader(head.data(), 40, file.size());
    EXPECT_FALSE(shortHead.ok());
    EXPECT_FALSE(ReadBmpHeader(nullptr, 0, file.size()).ok());
}

}  // namespace
}  // namespace kivo::image

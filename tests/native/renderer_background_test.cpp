// What the renderer takes from "BG.BMP", a file any user may put in its
// folder: exactly what the launcher can write for the current screen, judged
// from the headers and the file size before a pixel is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/bmp.h"
#include "renderer/background_rules.h"
#include "settings/install_folder.h"

namespace kivo::renderer {
namespace {

// The 54 header bytes of an uncompressed bitmap, as ReadBmpHeader sees them
// for a file of `fileBytes` (the pixels themselves are never needed).
image::BmpHeader Header(int width, int height, int bits, uint64_t fileBytes) {
    std::vector<uint8_t> h(image::kBmpHeaderBytes, 0);
    auto put = [&h](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    h[0] = 'B';
    h[1] = 'M';
    put(10, 54);
    put(14, 40);
    put(18, static_cast<uint32_t>(width));
    put(22, static_cast<uint32_t>(height));
    h[26] = 1;
    h[28] = static_cast<uint8_t>(bits);
    return image::ReadBmpHeader(h.data(), h.size(), fileBytes);
}

uint64_t FileBytes(int width, int height, int bits) {
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    return 54 + stride * static_cast<uint64_t>(height < 0 ? -height : height);
}

struct Screen {
    int width, height;
};
const Screen kScreens[] = {{1024, 768}, {1920, 1080}, {1366, 768}, {3840, 2160}, {1, 1}};

// What the launcher writes for a screen is taken, for every screen size: the
// two programs agree on the margin and the format.
TEST(BackgroundRules, TheLaunchersSnapshotIsTaken) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        const auto picture = settings::SnapshotSize(s.width, s.height);
        ASSERT_TRUE(picture.has_value());
        const uint64_t bytes = image::Bmp24FileSize(picture->width, picture->height);
        EXPECT_EQ(SnapshotFileBytes(s.width, s.height), bytes);
        const image::BmpHeader h = Header(picture->width, picture->height, 24, bytes);
        ASSERT_TRUE(h.ok()) << h.error;
        EXPECT_EQ(RefuseBackground(h, bytes, s.width, s.height), "");
    }
}

// Each way a file can exceed the launcher's, for a 1024x768 screen (whose
// snapshot is 1034x778, 24 bits).
TEST(BackgroundRules, AnythingLargerIsRefused) {
    const int w = 1024, h = 768, pw = w + 10, ph = h + 10;
    const uint64_t launcher = FileBytes(pw, ph, 24);
    const struct {
        const char* name;
        int width, height, bits;
        uint64_t fileBytes;
        const char* mentions;  // "" when taken
    } cases[] = {
        {"the launcher's", pw, ph, 24, launcher, ""},
        {"top-down", pw, -ph, 24, launcher, ""},
        {"the screen without the margin", w, h, 24, FileBytes(w, h, 24), ""},
        {"a smaller screen's", 640, 480, 24, FileBytes(640, 480, 24), ""},
        {"32 bits, small enough", 800, 600, 32, FileBytes(800, 600, 32), ""},
        {"one pixel wider", pw + 1, ph, 24, FileBytes(pw + 1, ph, 24), "picture of 1035x778"},
        {"one row taller", pw, ph + 1, 24, FileBytes(pw, ph + 1, 24), "picture of 1034x779"},
        {"narrow but very tall", 16, 16384, 24, FileBytes(16, 16384, 24), "picture of 16x16384"},
        {"one byte past the launcher's file", pw, ph, 24, launcher + 1, "bytes"},
        {"a gigabyte after a small picture", 64, 48, 24, uint64_t{1} << 30, "1073741824 bytes"},
        {"32 bits of the launcher's size", pw, ph, 32, FileBytes(pw, ph, 32), "bytes"},
        {"32 bits of the screen", w, h, 32, FileBytes(w, h, 32), "bytes"},
        {"the largest bitmap", 16384, 16384, 24, FileBytes(16384, 16384, 24), "16384x16384"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const image::BmpHeader header = Header(c.width, c.height, c.bits, c.fileBytes);
        ASSERT_TRUE(header.ok()) << header.error;
        const std::string why = RefuseBackground(header, c.fileBytes, w, h);
        if (*c.mentions == '\0') {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find(c.mentions), std::string::npos) << why;
            EXPECT_NE(why.find("1024x768"), std::string::npos) << why;
        }
    }
}

// Whatever is taken needs no more memory than the launcher's own snapshot:
// its file is no longer and its picture, four bytes a pixel once read, has
// no more pixels. Swept over sizes and depths around the limits.
TEST(BackgroundRules, WhatIsTakenNeedsNoMoreMemoryThanAnHonestSnapshot) {
    for (const Screen& s : {Screen{1024, 768}, Screen{1920, 1080}, Screen{7, 3}}) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        const uint64_t honestFile = SnapshotFileBytes(s.width, s.height);
        const uint64_t honestPixels = static_cast<uint64_t>(s.width + settings::kSnapshotMargin) *
                                      (s.height + settings::kSnapshotMargin);
        int taken = 0;
        for (int bits : {24, 32}) {
            for (int dw = -40; dw <= 12; dw += 4) {
                for (int dh = -40; dh <= 12; dh += 3) {
                    const int pw = s.width + dw, ph = s.height + dh;
                    if (pw < 1 || ph < 1) continue;
                    for (uint64_t extra : {uint64_t{0}, uint64_t{1}, uint64_t{4096}}) {
                        const uint64_t bytes = FileBytes(pw, ph, bits) + extra;
                        const image::BmpHeader h = Header(pw, ph, bits, bytes);
                        ASSERT_TRUE(h.ok()) << h.error;
                        if (!RefuseBackground(h, bytes, s.width, s.height).empty()) continue;
                        ++taken;
                        EXPECT_LE(bytes, honestFile) << pw << "x" << ph << "x" << bits;
                        EXPECT_LE(static_cast<uint64_t>(pw) * ph, honestPixels);
                    }
                }
            }
        }
        EXPECT_GT(taken, 0);
    }
}

// A screen the system gave no size for takes no snapshot at all.
TEST(BackgroundRules, AnUnknownScreenTakesNothing) {
    const image::BmpHeader h = Header(1, 1, 24, FileBytes(1, 1, 24));
    ASSERT_TRUE(h.ok());
    for (const Screen& s : {Screen{0, 0}, Screen{0, 768}, Screen{-1, 5}}) {
        EXPECT_EQ(SnapshotFileBytes(s.width, s.height), 0u);
        EXPECT_NE(RefuseBackground(h, FileBytes(1, 1, 24), s.width, s.height), "");
    }
}

}  // namespace
}  // namespace kivo::renderer

// The show at the edges: tiny and odd screens, pictures smaller and larger
// than the screen, targets of another size than the screen, comets partly off
// screen. Nothing may be written outside the target, whose guard band is
// checked after every frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image.h"
#include "renderer/show/show.h"
#include "settings/install_folder.h"
#include "show_test_util.h"

namespace kivo::show {
namespace {

using test_util::Busy;
using test_util::Pattern;
using test_util::StepFrames;

constexpr uint32_t kGuard = 0x5A5A5A5Au;
constexpr int kBand = 64;  // wider than any glow at these sizes' scale

// A target of w x h inside a buffer with a guard band all round.
struct Guarded {
    int w, h, pitch, rows;
    std::vector<uint32_t> buffer;
    Guarded(int width, int height)
        : w(width),
          h(height),
          pitch(width + 2 * kBand),
          rows(height + 2 * kBand),
          buffer(static_cast<size_t>(pitch) * rows, kGuard) {}
    image::PixelBuffer view() {
        return {buffer.data() + static_cast<size_t>(kBand) * pitch + kBand, w, h, pitch};
    }
    // Number of guard pixels that changed.
    int spoiled() const {
        int n = 0;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < pitch; ++x) {
                const bool inside = x >= kBand && x < kBand + w && y >= kBand && y < kBand + h;
                if (!inside && buffer[static_cast<size_t>(y) * pitch + x] != kGuard) ++n;
            }
        }
        return n;
    }
};

struct EdgeCase {
    int screenW, screenH;
    int pictureW, pictureH;  // 0: no picture
    int targetW, targetH;
};

std::string Name(const ::testing::TestParamInfo<EdgeCase>& info) {
    const EdgeCase& c = info.param;
    return "screen" + std::to_string(c.screenW) + "x" + std::to_string(c.screenH) + "_picture" +
           std::to_string(c.pictureW) + "x" + std::to_string(c.pictureH) + "_target" +
           std::to_string(c.targetW) + "x" + std::to_string(c.targetH);
}

class ShowEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(ShowEdges, NothingIsWrittenOutsideTheTarget) {
    const EdgeCase& c = GetParam();
    settings::SettingsRecord r = Busy();
    r.DozodCount = 30;
    r.MarksSeconds = 2;
    r.FireSeconds = 2;
    Show show(OptionsFromSettings(r), c.screenW, c.screenH, 17);
    if (c.pictureW > 0) show.setBackground(Pattern(c.pictureW, c.pictureH));
    Guarded target(c.targetW, c.targetH);
    int shaken = 0;
    StepFrames(show, 240, [&](int) {
        show.draw(target.view());
        const ShakeOffset s = show.shakeOffset();
        shaken += s.dx != 0 || s.dy != 0;
        ASSERT_EQ(target.spoiled(), 0);
    });
    EXPECT_GT(show.marks().size() + show.fires().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ShowEdges,
    ::testing::Values(EdgeCase{1, 1, 0, 0, 1, 1}, EdgeCase{1, 1, 5, 5, 1, 1},
                      EdgeCase{2, 3, 1, 1, 2, 3}, EdgeCase{640, 480, 0, 0, 640, 480},
                      EdgeCase{640, 480, 650, 490, 640, 480},
                      EdgeCase{640, 480, 320, 100, 640, 480}, EdgeCase{37, 500, 37, 500, 37, 500},
                      EdgeCase{500, 9, 0, 0, 500, 9}, EdgeCase{200, 150, 0, 0, 120, 90},
                      EdgeCase{200, 150, 0, 0, 260, 170}),
    Name);

TEST(ShowBackground, ScreenSizedTopLeftOfTheSaversSnapshot) {
    // The snapshot as the screen saver sizes it, larger than the screen; before
    // any comet arrives the frame is exactly the picture's top-left part.
    const auto size = settings::SnapshotSize(640, 480);
    ASSERT_TRUE(size.has_value());
    const image::Image picture = Pattern(size->width, size->height);
    Show show(OptionsFromSettings(Busy()), 640, 480, 1);
    show.setBackground(picture);
    image::Image frame(640, 480);
    show.draw(frame.view());
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) ASSERT_EQ(frame.at(x, y), picture.at(x, y)) << x << "," << y;
    }
}

// A picture placed anywhere (a monitor's screenshot centred, or partly off
// the screen): exactly the picture where it lands, the dark backdrop elsewhere.
TEST(ShowBackground, SmallerOrMissingPictureLeavesADarkBackdrop) {
    const image::Image picture = Pattern(100, 50);
    struct Case {
        bool withPicture;
        int atX, atY;
    };
    const Case cases[] = {{false, 0, 0},    {true, 0, 0},   {true, 50, 35}, {true, -30, -10},
                          {true, 150, 100}, {true, 300, 0}, {true, 0, -50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.withPicture << " at " << c.atX << "," << c.atY);
        Show show(OptionsFromSettings(Busy()), 200, 120, 1);
        if (c.withPicture) show.setBackground(picture, c.atX, c.atY);
        image::Image frame(200, 120);
        show.draw(frame.view());
        int bright = 0;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 200; ++x) {
                const uint32_t p = frame.at(x, y);
                const int px = x - c.atX, py = y - c.atY;
                if (c.withPicture && px >= 0 && px < 100 && py >= 0 && py < 50) {
                    ASSERT_EQ(p, picture.at(px, py)) << x << "," << y;
                    continue;
                }
                const uint32_t sum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
                if (sum > 3 * 48) ++bright;  // a few faint stars are allowed
            }
        }
        EXPECT_LT(bright, 200 * 120 / 100);
    }
}

TEST(ShowBackground, ZeroOrNegativeScreenSidesAreClampedNotTrusted) {
    Show show(OptionsFromSettings(Busy()), 0, -5, 1);
    EXPECT_EQ(show.width(), 1);
    EXPECT_EQ(show.height(), 1);
    Guarded target(1, 1);
    StepFrames(show, 60, [&](int) { show.draw(target.view()); });
    EXPECT_EQ(target.spoiled(), 0);
    // A target with no pixels is ignored.
    show.draw(image::PixelBuffer{});
}

}  // namespace
}  // namespace kivo::show

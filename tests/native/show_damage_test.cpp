// Redrawing only what changed gives the same frames as drawing them whole:
// both ways side by side over hundreds of frames for a table of settings and
// sizes, from 1x1 to the largest screen the show accepts, and the cases that
// must fall back to a whole frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "renderer/show/show.h"
#include "settings/settings_file.h"
#include "show_damage_check.h"
#include "show_test_util.h"

namespace kivo::show {
namespace {

using settings::SettingsRecord;
using test_util::Pattern;
using test_util::SideBySide;

// 20 comets, marks 60 s, fires 10 s, speed 5, size 3, random colours, no shake.
SettingsRecord TypicalLine() {
    const auto read = settings::ReadSettings("20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1");
    EXPECT_EQ(read.status, settings::LoadStatus::Ok) << read.why;
    return read.record;
}

// Every count and size at its top: fires and marks soon reach their caps.
SettingsRecord Largest(bool shake = false) {
    SettingsRecord r;
    r.DozodCount = 50;
    r.DovuvOize = 5;
    r.DovuvOpeed = 10;
    r.FireSeconds = 30;
    r.MarksSeconds = 360;
    r.RandomColors = 1;
    r.ScreenShake = shake ? 1 : 0;
    return r;
}

// One comet at a time: the screen shakes after each impact and is still in between.
SettingsRecord LoneCometShaking() {
    SettingsRecord r;
    r.DozodCount = 1;
    r.DovuvOpeed = 10;
    r.FireSeconds = 2;
    r.MarksSeconds = 2;
    r.ScreenShake = 1;
    return r;
}

// Small slow comets in the swatch colours.
SettingsRecord SlowFixedColours() {
    SettingsRecord r;
    r.DozodCount = 5;
    r.DovuvOpeed = 1;
    r.ConstantSpeed = 1;
    r.SameSize = 1;
    r.MarksSeconds = 5;
    r.FireSeconds = 3;
    return r;
}

enum Expect : unsigned {
    kNothing = 0,
    kPartial = 1,  // some frames are redrawn in part
    kCaps = 2,     // fires and marks reach their caps
    kShakes = 4,   // some frames are whole because the screen shakes
};

struct DamageCase {
    const char* name;
    SettingsRecord settings;
    int screenW, screenH;
    int targetW, targetH;  // 0: the screen's size
    bool picture;          // a patterned desktop, or the night backdrop
    double warmUpSeconds;  // stepped before the first frame is drawn
    int frames;
    double fps;
    unsigned expect;
};

std::string Name(const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; }

class ShowDamageTable : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ShowDamageTable, PartialFramesEqualWholeFrames) {
    const DamageCase& c = GetParam();
    const int tw = c.targetW ? c.targetW : c.screenW, th = c.targetH ? c.targetH : c.screenH;
    SideBySide run(c.settings, c.screenW, c.screenH, 7, tw, th);
    if (c.picture) run.setBackground(Pattern(c.screenW, c.screenH));
    for (double t = 0; t < c.warmUpSeconds; t += 0.5) run.step(0.5);
    for (int i = 0; i < c.frames; ++i) {
        run.step(1.0 / c.fps);
        const std::string why = run.drawAndCompare();
        ASSERT_EQ(why, "");
    }
    const test_util::SideBySideStats& s = run.stats();
    RecordProperty("partial_frames", s.partialFrames);
    RecordProperty("mean_damaged_percent", static_cast<int>(100 * s.damagedArea / s.frames));
    if (c.expect & kPartial) {
        EXPECT_GT(s.partialFrames, c.frames / 4);
    }
    if (c.expect & kShakes) {
        EXPECT_GT(s.wholeFrames, 1);
    }
    if (c.expect & kCaps) {
        EXPECT_GE(s.mostFires, static_cast<size_t>(Show::kMaxFires));
        EXPECT_GE(s.mostMarks, static_cast<size_t>(Show::kMaxMarks));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shows, ShowDamageTable,
    ::testing::Values(
        DamageCase{"TypicalLine", TypicalLine(), 640, 360, 0, 0, true, 0, 600, 60, kPartial},
        DamageCase{"LargestCountsAtCaps", Largest(), 320, 240, 0, 0, true, 0, 500, 60,
                   kPartial | kCaps},
        DamageCase{"LargestCountsShaking", Largest(true), 320, 240, 0, 0, true, 1, 300, 60,
                   kShakes},
        DamageCase{"LoneCometShaking", LoneCometShaking(), 320, 240, 0, 0, true, 0, 600, 60,
                   kPartial | kShakes},
        DamageCase{"SlowFixedColours", SlowFixedColours(), 400, 300, 0, 0, false, 0, 400, 60,
                   kPartial},
        DamageCase{"At144Hz", TypicalLine(), 320, 240, 0, 0, true, 1, 400, 144, kPartial},
        DamageCase{"At24Hz", TypicalLine(), 320, 240, 0, 0, true, 1, 200, 24, kPartial},
        DamageCase{"Screen1x1", Largest(), 1, 1, 0, 0, true, 0, 300, 60, kNothing},
        DamageCase{"Screen1x1Shaking", Largest(true), 1, 1, 0, 0, true, 0, 300, 60, kNothing},
        DamageCase{"Screen2x3", Largest(), 2, 3, 0, 0, false, 0, 300, 60, kNothing},
        DamageCase{"Screen1x300", Largest(), 1, 300, 0, 0, true, 0, 300, 60, kNothing},
        DamageCase{"Screen300x1", Largest(), 300, 1, 0, 0, true, 0, 300, 60, kNothing},
        DamageCase{"Screen1x16384", Largest(), 1, 16384, 0, 0, false, 1, 120, 60, kNothing},
        DamageCase{"Screen16384x1", Largest(), 16384, 1, 0, 0, false, 1, 120, 60, kNothing},
        DamageCase{"TargetLargerThanScreen", Largest(), 200, 150, 260, 170, true, 0, 300, 60,
                   kPartial},
        DamageCase{"TargetSmallerThanScreen", Largest(), 200, 150, 120, 90, true, 0, 300, 60,
                   kNothing},
        DamageCase{"Screen3840x2160", TypicalLine(), 3840, 2160, 0, 0, true, 2, 60, 60, kPartial}),
    Name);

// A show drawn whole every frame, to compare the other against.
struct Reference {
    Show show;
    image::Image frame;
    Reference(const SettingsRecord& r, int w, int h, uint64_t seed)
        : show(OptionsFromSettings(r), w, h, seed), frame(w, h) {
        show.setFullRedraw(true);
    }
};

bool SameFrame(const image::Image& a, const image::PixelBuffer& b) {
    for (int y = 0; y < b.height; ++y) {
        if (std::memcmp(a.data() + static_cast<size_t>(y) * a.width(), b.row(y),
                        static_cast<size_t>(b.width) * 4) != 0) {
            return false;
        }
    }
    return true;
}

TEST(ShowDamage, NewTargetsBackgroundsAndScribblesGiveWholeFrames) {
    constexpr int kW = 320, kH = 240;
    const SettingsRecord r = SlowFixedColours();
    Reference ref(r, kW, kH, 3);
    Show show(OptionsFromSettings(r), kW, kH, 3);
    image::Image a(kW, kH), b(kW, kH);
    const image::Rect whole{0, 0, kW, kH};
    auto frame = [&](image::Image& target) {
        ref.show.step(1.0 / 60.0);
        show.step(1.0 / 60.0);
        ref.show.draw(ref.frame.view());
        show.draw(target.view());
        return SameFrame(ref.frame, target.view());
    };
    for (int i = 0; i < 120; ++i) ASSERT_TRUE(frame(a)) << i;
    ASSERT_NE(show.damage(), std::vector<image::Rect>{whole}) << "a busy sky, yet drawn whole";

    // Two buffers in turn, as a shell that double-buffers would use them.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(frame(i % 2 ? a : b)) << i;
        EXPECT_EQ(show.damage(), std::vector<image::Rect>{whole}) << i;
    }
    ASSERT_TRUE(frame(b));

    // Something else drew into the buffer: invalidate() makes the next frame whole.
    std::memset(b.data(), 0x33, static_cast<size_t>(kW) * kH * 4);
    show.invalidate();
    ASSERT_TRUE(frame(b));
    EXPECT_EQ(show.damage(), std::vector<image::Rect>{whole});

    // A new desktop picture changes every pixel.
    ref.show.setBackground(Pattern(kW, kH));
    show.setBackground(Pattern(kW, kH));
    ASSERT_TRUE(frame(b));
    EXPECT_EQ(show.damage(), std::vector<image::Rect>{whole});
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(frame(b)) << i;
    EXPECT_NE(show.damage(), std::vector<image::Rect>{whole});

    // Forced whole frames.
    show.setFullRedraw(true);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(frame(b)) << i;
        EXPECT_EQ(show.damage(), std::vector<image::Rect>{whole}) << i;
    }
    show.setFullRedraw(false);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(frame(b)) << i;
}

TEST(ShowDamage, AStillSkyReportsNothing) {
    // No comet enters in the first tenth of a second, and there is nothing
    // else to draw: after the first whole frame nothing changes.
    SettingsRecord r;
    r.DozodCount = 3;
    Show show(OptionsFromSettings(r), 160, 120, 9);
    image::Image frame(160, 120);
    show.draw(frame.view());
    EXPECT_EQ(show.damage(), (std::vector<image::Rect>{{0, 0, 160, 120}}));
    for (int i = 0; i < 5; ++i) {
        show.step(1.0 / 60.0);
        show.draw(frame.view());
        ASSERT_TRUE(show.comets().empty());
        EXPECT_TRUE(show.damage().empty()) << i;
    }
    bool moved = false;
    for (int i = 0; i < 60 && !moved; ++i) {
        show.step(1.0 / 60.0);
        show.draw(frame.view());
        moved = !show.damage().empty();
    }
    EXPECT_TRUE(moved);
}

// Fast (word by word) rather than a fingerprint for all platforms.
size_t Hash(const std::vector<uint32_t>& pixels) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4));
}

TEST(ShowDamage, LargestAcceptedScreen) {
    // 16384 x 16384: one target of 1 GiB, so the whole frame to compare with
    // is drawn into the same buffer after each partial one, and the two are
    // compared by checksum. A few seconds of show first, so comets, fires and
    // marks are on screen.
    const int side = Show::kMaxScreenSide;
    Show show(OptionsFromSettings(Largest()), side, side, 5);
    std::vector<uint32_t> pixels(static_cast<size_t>(side) * side);
    const image::PixelBuffer target{pixels.data(), side, side, side};
    show.step(3.0);
    show.takeEvents();
    show.draw(target);
    ASSERT_GT(show.comets().size() + show.fires().size() + show.marks().size(), 0u);
    for (int i = 0; i < 3; ++i) {
        show.step(1.0 / 60.0);
        show.takeEvents();
        show.draw(target);
        ASSERT_FALSE(show.damage().empty());
        ASSERT_NE(show.damage(), (std::vector<image::Rect>{{0, 0, side, side}}));
        const size_t partial = Hash(pixels);
        show.invalidate();
        show.draw(target);
        ASSERT_EQ(Hash(pixels), partial) << "frame " << i;
    }
}

}  // namespace
}  // namespace kivo::show

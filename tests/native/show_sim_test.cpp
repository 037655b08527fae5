// The show's simulation: determinism, and what each setting visibly does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "image/image.h"
#include "renderer/show/show.h"
#include "show_test_util.h"

namespace kivo::show {
namespace {

using settings::SettingsRecord;
using test_util::Busy;
using test_util::Pattern;
using test_util::StepFrames;

// Every show in this file runs on a 320x240 sky.
constexpr int kW = 320, kH = 240;

std::vector<uint64_t> Checksums(const SettingsRecord& r, uint64_t seed, int frames) {
    return test_util::FrameChecksums(r, kW, kH, seed, frames);
}

TEST(ShowDeterminism, SameSeedSameFramesOtherSeedOtherFrames) {
    // 150 frames each; seed 8 must change more than 100 of them, not just a few.
    const auto a = Checksums(Busy(), 7, 150);
    const auto b = Checksums(Busy(), 7, 150);
    const auto c = Checksums(Busy(), 8, 150);
    EXPECT_EQ(a, b);
    int differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ += a[i] != c[i] ? 1 : 0;
    EXPECT_GT(differ, 100);
}

TEST(ShowDeterminism, KnownChecksumsOfAFixedShow) {
    // The Windows build checks the same numbers under Wine.
    const auto sums = test_util::FixedShowChecksums();
    // Each known entry names a frame and its expected checksum, looked up by frame index in the
    // full run.
    for (const auto& known : test_util::kFixedShowChecksums) {
        EXPECT_EQ(sums[known.frame], known.sum) << "frame " << known.frame;
    }
}

TEST(ShowDeterminism, HowTimeIsSlicedDoesNotMatter) {
    // One second in frames of 1/60 s, of 1/120 s, and in two halves.
    auto frameAfter = [](const std::vector<double>& steps) {
        Show show(OptionsFromSettings(Busy()), kW, kH, 3);
        show.setBackground(Pattern(kW, kH));
        for (double dt : steps) show.step(dt);
        image::Image frame(kW, kH);
        show.draw(frame.view());
        return std::make_pair(show.ticks(), image::PixelChecksum(frame.view()));
    };
    const auto sixtieths = frameAfter(std::vector<double>(60, 1.0 / 60.0));
    // One second of steps gives 120 ticks.
    EXPECT_EQ(sixtieths.first, 120u);
    EXPECT_EQ(frameAfter(std::vector<double>(120, 1.0 / 120.0)), sixtieths);
    EXPECT_EQ(frameAfter({0.5, 0.5}), sixtieths);
    // Nonsense steps change nothing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN, negative and zero steps must add no ticks and change nothing, so the two halves alone
    // decide the frame.
    EXPECT_EQ(frameAfter({0.5, nan, -3.0, 0.0, 0.5}), sixtieths);
}

class ShowCometCount : public ::testing::TestWithParam<int> {};

TEST_P(ShowCometCount, NeverMoreInFlightThanTheCountAndSpawnedOverTime) {
    SettingsRecord r;
    r.DozodCount = GetParam();
    r.DovuvOpeed = 5;
    Show show(OptionsFromSettings(r), kW, kH, 11);
    int most = 0;
    // firstSecondMost only looks at the first six frames.
    int firstSecondMost = 0;
    StepFrames(show, 60 * 15, [&](int frame) {
        most = std::max(most, show.cometsInFlight());
        if (frame < 6) firstSecondMost = std::max(firstSecondMost, show.cometsInFlight());
    });
    EXPECT_LE(most, GetParam());
    // At least 80% of the count and never below one: a count of 1 needs 1, 5 needs 4 and 50 needs
    // 40.
    EXPECT_GE(most, std::max(1, GetParam() * 8 / 10));  // the sky does fill up
    EXPECT_LE(firstSecondMost, 1);                      // but not all at once
}

INSTANTIATE_TEST_SUITE_P(Counts, ShowCometCount, ::testing::Values(1, 5, 50));

// Every comet seen in 20 s of the show.
std::vector<Comet> CometsSeen(const SettingsRecord& r, uint64_t seed = 5) {
    Show show(OptionsFromSettings(r), kW, kH, seed);
    std::vector<Comet> seen;
    size_t before = 0;
    StepFrames(show, 60 * 20, [&](int) {
        // A comet enters at the back of the list; record it once.
        if (show.comets().size() > before || !show.comets().empty()) {
            for (const Comet& c : show.comets()) {
                if (c.travelled <= c.speed / 60.0f + 1e-3f) seen.push_back(c);
            }
        }
        before = show.comets().size();
    });
    return seen;
}

struct Spread {
    float lo, hi, mean;
};

template <class F>
Spread SpreadOf(const std::vector<Comet>& cs, F f) {
    // lo starts at the largest float and hi at 0, so values are taken to be zero or more. On an
    // empty list lo stays at that maximum, which is why callers first require at least 20 comets.
    Spread s{std::numeric_limits<float>::max(), 0, 0};
    for (const Comet& c : cs) {
        s.lo = std::min(s.lo, f(c));
        s.hi = std::max(s.hi, f(c));
        // The mean is the sum of each value divided by the count.
        s.mean += f(c) / static_cast<float>(cs.size());
    }
    return s;
}

// A comet property that a slider sets and a check box makes the same for every comet.
struct SliderAndSameCase {
    const char* name;
    std::vector<int> sliderValues;  // ascending
    void (*setSlider)(SettingsRecord&, int);
    void (*setSame)(SettingsRecord&, int16_t);
    float (*property)(const Comet&);
    // With the check box set, the mean at a larger slider value exceeds the last one's
    // mean times this.
    float growth;
};

// Size must merely rise with DovuvOize (factor 1.0), while speed must exceed one and a half times
// the previous mean at each larger DovuvOpeed value (factor 1.5).
const SliderAndSameCase kSliderAndSameCases[] = {
    {"SizeByDovuvOizeAndSameSize",
     {1, 2, 3, 4, 5},
     [](SettingsRecord& r, int v) { r.DovuvOize = v; },
     [](SettingsRecord& r, int16_t v) { r.SameSize = v; },
     [](const Comet& c) { return c.radius; },
     1.0f},
    {"SpeedByDovuvOpeedAndConstantSpeed",
     {1, 4, 10},
     [](SettingsRecord& r, int v) { r.DovuvOpeed = v; },
     [](SettingsRecord& r, int16_t v) { r.ConstantSpeed = v; },
     [](const Comet& c) { return c.speed; },
     1.5f},
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const SliderAndSameCase& c, std::ostream* os) { *os << c.name; }

class ShowCometSliders : public ::testing::TestWithParam<SliderAndSameCase> {};

TEST_P(ShowCometSliders, SameForAllWhenCheckedGrowingWithTheSliderSpreadOtherwise) {
    const SliderAndSameCase& c = GetParam();
    float previousMean = 0;
    for (int value : c.sliderValues) {
        // 2 counts as checked, as 1 does.
        for (int16_t same : {0, 1, 2}) {
            SCOPED_TRACE(::testing::Message() << "slider " << value << ", check box " << same);
            SettingsRecord r;
            r.DozodCount = 10;
            c.setSlider(r, value);
            c.setSame(r, same);
            const auto seen = CometsSeen(r);
            ASSERT_GE(seen.size(), 20u);
            const Spread s = SpreadOf(seen, c.property);
            // With the check box set, every comet shares one value, so lo equals hi.
            if (same != 0) {
                EXPECT_EQ(s.lo, s.hi);
                // previousMean only moves after the run with check box value 2. So at each slider
                // value, both 1 and 2 are measured against the value-2 run of the slider value
                // before. At the first slider value it is 0, so only a positive mean is needed.
                // For example, speed at slider 4 must beat 1.5 times the mean seen at slider 1.
                EXPECT_GT(s.mean, previousMean * c.growth);
                if (same == 2) previousMean = s.mean;
            } else {
                // Unchecked, the largest value must exceed one and a half times the smallest.
                EXPECT_GT(s.hi, s.lo * 1.5f);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Comets, ShowCometSliders, ::testing::ValuesIn(kSliderAndSameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShowComets, ColoursAreTheSwatchesUnlessRandom) {
    SettingsRecord r;
    r.DozodCount = 10;
    r.DozodColor = 0x00336699;  // swatches hold 0x00BBGGRR
    r.TrailColor = 0x00102030;
    for (int16_t random : {0, 1, 2}) {
        SCOPED_TRACE(random);
        r.RandomColors = random;
        const auto seen = CometsSeen(r);
        ASSERT_GE(seen.size(), 20u);
        std::set<uint32_t> heads, trails;
        for (const Comet& c : seen) {
            heads.insert(c.headColor);
            trails.insert(c.trailColor);
        }
        if (random == 0) {
            // 0x00336699 read as 0x00BBGGRR is red 0x99, green 0x66 and blue 0x33, so the comet
            // holds 0x996633 with red in the high byte.
            EXPECT_EQ(heads, std::set<uint32_t>{0x996633});
            EXPECT_EQ(trails, std::set<uint32_t>{0x302010});
        } else {
            // With random colours, the 20 or more comets seen must show at least 10 different
            // colours.
            EXPECT_GE(heads.size(), 10u);
            EXPECT_GE(trails.size(), 10u);
        }
    }
}

TEST(ShowComets, ChosenColoursTintTheFrames) {
    // The same show with red comets and with blue comets, over black.
    auto channelSums = [](int32_t swatch) {
        SettingsRecord r;
        r.DozodCount = 8;
        r.DovuvOize = 4;
        r.DozodColor = swatch;
        r.TrailColor = swatch;
        Show show(OptionsFromSettings(r), kW, kH, 21);
        show.setBackground(image::Image(kW, kH, 0xFF000000u));
        image::Image frame(kW, kH);
        uint64_t red = 0, blue = 0;
        // 90 frames are stepped before the single frame that is drawn.
        StepFrames(show, 90, [&](int) {});  // comets in the sky
        show.draw(frame.view());
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                // Frame pixels hold red in bits 16 to 23 and blue in the low byte, the reverse of
                // the swatch layout.
                red += (frame.at(x, y) >> 16) & 0xFF;
                blue += frame.at(x, y) & 0xFF;
            }
        }
        return std::make_pair(red, blue);
    };
    // As swatches, 0x000000FF is pure red and 0x00FF0000 pure blue.
    const auto red = channelSums(0x000000FF);
    const auto blue = channelSums(0x00FF0000);
    EXPECT_GT(red.first, 2 * red.second);
    EXPECT_GT(blue.second, 2 * blue.first);
}

TEST(ShowImpacts, EachImpactIsOneEventAtItsPoint) {
    Show show(OptionsFromSettings(Busy()), kW, kH, 9);
    std::vector<ImpactEvent> expected;
    std::vector<ImpactEvent> got;
    std::vector<Comet> previous;
    StepFrames(show, 60 * 10, [&](int) {
        // Comets that were in flight and now are hit (or already drained away).
        for (const Comet& c : show.comets()) {
            if (!c.impacted) continue;
            // A comet's start point serves as its identity from one frame to the next. It should
            // report an impact when it was unimpacted last frame and is impacted now.
            const bool wasFlying =
                std::any_of(previous.begin(), previous.end(), [&](const Comet& p) {
                    return !p.impacted && p.startX == c.startX && p.startY == c.startY;
                });
            // The strength of 0 is never compared; matching below is on position only.
            if (wasFlying) expected.push_back({c.impactX(), c.impactY(), 0});
        }
        previous = show.comets();
        const auto events = show.takeEvents();
        got.insert(got.end(), events.begin(), events.end());
        // takeEvents empties the queue, so a second call in the same frame returns nothing.
        EXPECT_TRUE(show.takeEvents().empty());  // drained
    });
    ASSERT_GE(got.size(), 20u);
    // A comet that lands and drains within one frame is not seen above; fast
    // ones may, so every seen impact must be among the events.
    for (const ImpactEvent& e : expected) {
        EXPECT_TRUE(std::any_of(got.begin(), got.end(),
                                [&](const ImpactEvent& g) { return g.x == e.x && g.y == e.y; }));
    }
    // Every event must lie inside the sky, with strength above 0 and at most 1.
    for (const ImpactEvent& e : got) {
        EXPECT_GE(e.x, 0.0f);
        EXPECT_LT(e.x, static_cast<float>(kW));
        EXPECT_GE(e.y, 0.0f);
        EXPECT_LT(e.y, static_cast<float>(kH));
        EXPECT_GT(e.strength, 0.0f);
        EXPECT_LE(e.strength, 1.0f);
    }
}

class ShowFireSeconds : public ::testing::TestWithParam<int> {};

TEST_P(ShowFireSeconds, FiresBurnNoLongerThanFireSeconds) {
    SettingsRecord r = Busy();
    r.FireSeconds = GetParam();
    Show show(OptionsFromSettings(r), kW, kH, 4);
    size_t most = 0;
    StepFrames(show, 60 * 12, [&](int) {
        most = std::max(most, show.fires().size());
        for (const Fire& f : show.fires()) {
            // Age is counted in ticks, so the limit is seconds times kTicksPerSecond; with 0
            // seconds no fire may exist at all.
            ASSERT_LT(f.age, GetParam() * Show::kTicksPerSecond);
        }
    });
    if (GetParam() == 0) {
        EXPECT_EQ(most, 0u);
    } else {
        EXPECT_GT(most, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Seconds, ShowFireSeconds, ::testing::Values(0, 1, 3, 30));

class ShowMarksSeconds : public ::testing::TestWithParam<int> {};

TEST_P(ShowMarksSeconds, MarksFadeAndGoWithinMarksSeconds) {
    SettingsRecord r = Busy();
    r.MarksSeconds = GetParam();
    Show show(OptionsFromSettings(r), kW, kH, 4);
    size_t most = 0;
    std::vector<Mark> before;
    StepFrames(show, 60 * 12, [&](int) {
        most = std::max(most, show.marks().size());
        for (const Mark& m : show.marks()) {
            // life - left is how long a mark has existed, and it must stay under MarksSeconds
            // worth of ticks. A mark at level 0 must already be gone.
            ASSERT_LT(m.life - m.left, GetParam() * Show::kTicksPerSecond);
            ASSERT_GT(m.level, 0);
            // Strength only ever goes down.
            for (const Mark& b : before) {
                // The same sprite at the same place in the previous frame is taken to be the same
                // mark.
                if (b.sprite == m.sprite && b.x == m.x && b.y == m.y) {
                    EXPECT_LE(m.level, b.level);
                }
            }
        }
        before = show.marks();
    });
    if (GetParam() == 0) {
        EXPECT_EQ(most, 0u);
    } else {
        EXPECT_GT(most, 0u);
    }
}

// 360 is the highest MarksSeconds the options keep, as the clamping test shows.
INSTANTIATE_TEST_SUITE_P(Seconds, ShowMarksSeconds, ::testing::Values(0, 1, 4, 360));

TEST(ShowMarks, BackdropIsMarkedExactlyWhileMarksLast) {
    // Every frame starts from the backdrop with the marks baked in: it must
    // differ from the plain desktop exactly while there are marks, and only
    // by darkening it.
    for (int seconds : {0, 1}) {
        SCOPED_TRACE(seconds);
        SettingsRecord r;
        r.DozodCount = 1;
        r.DovuvOpeed = 10;
        r.MarksSeconds = seconds;
        Show show(OptionsFromSettings(r), kW, kH, 2);
        const image::Image desktop = Pattern(kW, kH);
        show.setBackground(desktop);
        image::Image frame(kW, kH);
        int withMarks = 0, withoutMarks = 0;
        StepFrames(show, 60 * 8, [&](int) {
            show.draw(frame.view());
            const image::ConstPixelBuffer backdrop = show.markedBackdrop();
            bool marked = false;
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    const uint32_t b = backdrop.row(y)[x], d = desktop.at(x, y);
                    if (b == d) continue;
                    marked = true;
                    // Only the red, green and blue bytes are checked; a changed pixel may only be
                    // darker or equal in each.
                    for (int sh = 0; sh < 24; sh += 8) {
                        ASSERT_LE((b >> sh) & 0xFF, (d >> sh) & 0xFF);
                    }
                }
            }
            // The backdrop must be marked exactly when the mark list is non-empty, in both
            // directions.
            ASSERT_EQ(marked, !show.marks().empty());
            (marked ? withMarks : withoutMarks)++;
        });
        // The show must also spend some frames with no mark at all.
        EXPECT_GT(withoutMarks, 0);
        if (seconds > 0) {
            EXPECT_GT(withMarks, 0);
        }
    }
}

class ShowShake : public ::testing::TestWithParam<int16_t> {};

TEST_P(ShowShake, JoltsBrieflyAfterImpactsOnlyWhenSet) {
    SettingsRecord r;
    r.DozodCount = 1;
    r.DovuvOize = 5;
    r.DovuvOpeed = 10;
    r.ScreenShake = GetParam();
    Show show(OptionsFromSettings(r), kW, kH, 6);
    // A white picture makes the black edge uncovered by a shift easy to tell apart.
    show.setBackground(image::Image(kW, kH, 0xFFFFFFFFu));
    image::Image frame(kW, kH);
    int jolted = 0, longest = 0, run = 0;
    StepFrames(show, 60 * 8, [&](int) {
        const ShakeOffset s = show.shakeOffset();
        const bool moved = s.dx != 0 || s.dy != 0;
        // run counts consecutive moved frames, and longest keeps the longest such run.
        run = moved ? run + 1 : 0;
        longest = std::max(longest, run);
        if (!moved) return;
        ++jolted;
        // The white picture is drawn moved: the edge it uncovers is black,
        // apart from what a comet or spark lights there.
        show.draw(frame.view());
        // The edge opposite the shift is checked. A shift right (dx > 0) uncovers column 0 and a
        // shift left the last column; rows work the same way with dy.
        const int x = s.dx > 0 ? 0 : kW - 1, y = s.dy > 0 ? 0 : kH - 1;
        int black = 0, edge = 0;
        // edge counts only the pixels of the edges actually checked, and more than half of them
        // must be black.
        for (int i = 0; i < kH && s.dx != 0; ++i, ++edge) black += frame.at(x, i) == 0xFF000000u;
        for (int i = 0; i < kW && s.dy != 0; ++i, ++edge) black += frame.at(i, y) == 0xFF000000u;
        EXPECT_GT(black, edge / 2);
    });
    if (GetParam() == 0) {
        EXPECT_EQ(jolted, 0);
    } else {
        EXPECT_GT(jolted, 0);
        EXPECT_LT(longest, 45);  // under 0.75 s: one comet lands at a time here
    }
}

// 2 must act as checked too.
INSTANTIATE_TEST_SUITE_P(CheckBox, ShowShake, ::testing::Values<int16_t>(0, 1, 2));

TEST(ShowOptions, CheckBoxesAtTwoCountAsSetAndRangesAreClamped) {
    SettingsRecord r;
    r.ScreenShake = 2;
    r.Sound = 2;
    r.ConstantSpeed = 2;
    r.SameSize = 2;
    r.RandomColors = 2;
    r.DozodCount = 500;
    r.DovuvOpeed = -4;
    r.DovuvOize = 99;
    r.FireSeconds = -1;
    r.MarksSeconds = 100000;
    r.DozodColor = static_cast<int32_t>(0xFF0000FF);  // a top byte is ignored
    const ShowOptions o = OptionsFromSettings(r);
    EXPECT_TRUE(o.screenShake && o.sound && o.constantSpeed && o.sameSize && o.randomColors);
    // The clamps checked are: 500 comets to 50, speed -4 to 1, size 99 to 5, fire -1 to 0 and
    // marks 100000 to 360.
    EXPECT_EQ(o.cometCount, 50);
    EXPECT_EQ(o.speed, 1);
    EXPECT_EQ(o.size, 5);
    EXPECT_EQ(o.fireSeconds, 0);
    EXPECT_EQ(o.marksSeconds, 360);
    // 0xFF0000FF loses its top byte, leaving red 0xFF in the low byte. In the options' red-high
    // layout that becomes 0xFF0000.
    EXPECT_EQ(o.headColor, 0xFF0000u);
}

}  // namespace
}  // namespace kivo::show

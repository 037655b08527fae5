// The present plan: its blits cover every damaged pixel of the frame, each
// cluster's blits span exactly what is sent for it, the caps hold, tiny
// neighbours share a blit and far-apart groups get clusters of their own when
// that saves more than a cluster's price. Presenting only the planned blits of
// the show's own damage, frame after frame, leaves the screen equal to the
// frame.
#include "renderer/present_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "image/image.h"
#include "renderer/show/show.h"
#include "settings/settings_file.h"
#include "show_test_util.h"

namespace kivo::renderer {
namespace {

using image::Rect;

// The prices the Win32 shell uses, give or take.
constexpr PresentCosts kShellCosts{.clusterPixels = 131072,
                                   .blitPixels = 16384,
                                   .maxClusters = 8,
                                   .maxBlits = 16,
                                   .narrowPercent = 140};

// The shell's prices with a clip region: the blits are the damage itself.
constexpr PresentCosts kRegionCosts{
    .clusterPixels = 131072, .maxClusters = 8, .narrowPercent = 140, .damageBlits = true};

bool Contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           int64_t{inner.x} + inner.w <= int64_t{outer.x} + outer.w &&
           int64_t{inner.y} + inner.h <= int64_t{outer.y} + outer.h;
}

// `r` cut to the frame; empty if nothing of it lies inside.
Rect ClipToFrame(const Rect& r, int w, int h) {
    const int64_t x0 = std::clamp<int64_t>(r.x, 0, w), y0 = std::clamp<int64_t>(r.y, 0, h);
    const int64_t x1 = std::clamp<int64_t>(int64_t{r.x} + r.w, 0, w);
    const int64_t y1 = std::clamp<int64_t>(int64_t{r.y} + r.h, 0, h);
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
            static_cast<int>(y1 - y0)};
}

// What every plan must be, whatever the damage and the prices.
void ExpectSound(const PresentPlan& plan, const std::vector<Rect>& damage, int w, int h,
                 const PresentCosts& costs) {
    ASSERT_EQ(plan.clusterBounds.size(), plan.clusterEnd.size());
    EXPECT_LE(plan.clusters(), std::max(costs.maxClusters, 1));
    // The damage rectangles themselves, or at most the cap; beyond it two
    // pixels per widened cluster.
    const int most = costs.damageBlits ? static_cast<int>(damage.size())
                                       : std::max(costs.maxBlits, plan.clusters());
    EXPECT_LE(static_cast<int>(plan.blits.size()), most + 2 * plan.clusters());
    int begin = 0;
    for (int c = 0; c < plan.clusters(); ++c) {
        const int end = plan.clusterEnd[static_cast<size_t>(c)];
        ASSERT_LT(begin, end) << "cluster " << c << " has no blit";
        ASSERT_LE(end, static_cast<int>(plan.blits.size()));
        // Under Wine the display receives the blits' bounding box: it must
        // be the cluster's bounds.
        int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
        for (int b = begin; b < end; ++b) {
            const Rect& r = plan.blits[static_cast<size_t>(b)];
            EXPECT_FALSE(r.empty());
            EXPECT_TRUE(Contains({0, 0, w, h}, r)) << "blit outside the frame";
            x0 = std::min<int64_t>(x0, r.x);
            y0 = std::min<int64_t>(y0, r.y);
            x1 = std::max<int64_t>(x1, int64_t{r.x} + r.w);
            y1 = std::max<int64_t>(y1, int64_t{r.y} + r.h);
        }
        const Rect& bounds = plan.clusterBounds[static_cast<size_t>(c)];
        EXPECT_EQ(bounds.x, x0);
        EXPECT_EQ(bounds.y, y0);
        EXPECT_EQ(int64_t{bounds.x} + bounds.w, x1);
        EXPECT_EQ(int64_t{bounds.y} + bounds.h, y1);
        begin = end;
    }
    EXPECT_EQ(begin, static_cast<int>(plan.blits.size()));
    // Every damaged pixel of the frame is copied: each rectangle lies whole in a blit.
    bool anyDamage = false;
    for (const Rect& d : damage) {
        const Rect inside = ClipToFrame(d, w, h);
        if (inside.empty() || d.empty()) continue;
        anyDamage = true;
        EXPECT_TRUE(std::any_of(plan.blits.begin(), plan.blits.end(),
                                [&](const Rect& b) { return Contains(b, inside); }))
            << "damage " << d.x << "," << d.y << " " << d.w << "x" << d.h << " not covered";
    }
    EXPECT_EQ(plan.clusters() > 0, anyDamage);
}

// Damage of 8-pixel tiles, as the show reports it, scattered at random.
std::vector<Rect> Scatter(int w, int h, int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Rect> out;
    for (int i = 0; i < count; ++i) {
        const int tw = 8 * (1 + static_cast<int>(rng() % 4)),
                  th = 8 * (1 + static_cast<int>(rng() % 4));
        out.push_back({static_cast<int>(rng() % static_cast<uint32_t>(std::max(1, w - tw))) & ~7,
                       static_cast<int>(rng() % static_cast<uint32_t>(std::max(1, h - th))) & ~7,
                       tw, th});
    }
    return out;
}

std::vector<Rect> TileGrid(int x, int y, int cols, int rows) {
    std::vector<Rect> out;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) out.push_back({x + 8 * c, y + 8 * r, 8, 8});
    }
    return out;
}

struct SoundCase {
    const char* name;
    int w, h;
    std::vector<Rect> damage;
    PresentCosts costs = kShellCosts;
};

TEST(PresentPlan, EveryPlanCoversTheDamageAndSendsWhatItsBlitsSpan) {
    std::vector<Rect> groups = TileGrid(16, 16, 4, 4);
    for (const Rect& r : TileGrid(3000, 1800, 6, 3)) groups.push_back(r);
    const SoundCase cases[] = {
        {"no damage", 1920, 1080, {}},
        {"only empty rectangles", 1920, 1080, {{5, 5, 0, 9}, {7, 7, 3, -2}}},
        {"the whole frame", 1920, 1080, {{0, 0, 1920, 1080}}},
        {"one tile", 1920, 1080, {{64, 64, 8, 8}}},
        {"two far groups", 3840, 2160, groups},
        {"scattered tiles at 1080p", 1920, 1080, Scatter(1920, 1080, 900, 1)},
        {"scattered tiles at 2160p", 3840, 2160, Scatter(3840, 2160, 1600, 2)},
        {"scattered, no price for anything",
         1920,
         1080,
         Scatter(1920, 1080, 500, 3),
         {.clusterPixels = 0, .blitPixels = 0, .maxClusters = 64, .maxBlits = 1000}},
        {"scattered, caps of one",
         1920,
         1080,
         Scatter(1920, 1080, 500, 4),
         {.clusterPixels = 0, .blitPixels = 0, .maxClusters = 1, .maxBlits = 1}},
        {"caps below one count as one",
         640,
         480,
         Scatter(640, 480, 50, 5),
         {.clusterPixels = -5, .blitPixels = -5, .maxClusters = -3, .maxBlits = 0}},
        {"overlapping and repeated rectangles",
         800,
         600,
         {{10, 10, 300, 300}, {10, 10, 300, 300}, {100, 100, 50, 50}, {700, 500, 90, 90}}},
        {"partly outside the frame",
         640,
         480,
         {{-20, -20, 40, 40}, {620, 460, 100, 100}, {-5, 200, 700, 8}, {900, 900, 8, 8}}},
        {"a 1x1 frame", 1, 1, {{0, 0, 1, 1}, {0, 0, 8, 8}}},
        {"a 1x300 frame", 1, 300, {{0, 0, 8, 8}, {0, 200, 8, 8}, {0, 296, 8, 8}}},
        {"a 300x1 frame", 300, 1, {{0, 0, 8, 8}, {200, 0, 8, 8}, {296, 0, 8, 8}}},
        {"the largest screen", 16384, 16384, Scatter(16384, 16384, 3000, 6)},
        {"the ends of int",
         INT_MAX,
         INT_MAX,
         {{INT_MAX - 8, INT_MAX - 8, 8, 8}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 8, 8}}},
        {"sides that are not sides", -4, 0, {{0, 0, 8, 8}}},
        {"the damage as blits, scattered", 1920, 1080, Scatter(1920, 1080, 900, 7), kRegionCosts},
        {"the damage as blits, partly outside",
         640,
         480,
         {{-20, -20, 40, 40}, {620, 460, 100, 100}, {-5, 200, 700, 8}, {900, 900, 8, 8}},
         kRegionCosts},
        {"the damage as blits, overlapping",
         800,
         600,
         {{10, 10, 300, 300}, {10, 10, 300, 300}, {100, 100, 50, 50}, {700, 500, 90, 90}},
         kRegionCosts},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        PresentPlanner planner(c.costs);
        const PresentPlan& plan = planner.plan(c.damage, c.w, c.h);
        const int w = std::clamp(c.w, 1, PresentPlanner::kMaxFrameSide);
        const int h = std::clamp(c.h, 1, PresentPlanner::kMaxFrameSide);
        ExpectSound(plan, c.damage, w, h, planner.costs());
    }
}

TEST(PresentPlan, TinyNeighboursShareOneBlit) {
    // A trail of tiles along a diagonal and a block of them: a cut anywhere
    // saves less than a blit's price.
    std::vector<Rect> damage = TileGrid(400, 300, 10, 10);
    for (int i = 0; i < 8; ++i) damage.push_back({480 + 8 * i, 380 + 8 * i, 8, 8});
    PresentPlanner planner(kShellCosts);
    const PresentPlan& plan = planner.plan(damage, 1920, 1080);
    ASSERT_EQ(plan.clusters(), 1);
    ASSERT_EQ(plan.blits.size(), 1u);
    EXPECT_EQ(plan.blits[0], (Rect{400, 300, 144, 144}));
}

// Two 64x64 squares side by side, `gap` pixels apart, on a wide frame: one
// cluster costs their bounding box, two cost their areas plus the price.
TEST(PresentPlan, FarApartGroupsGetClustersOfTheirOwnWhenThatPays) {
    const int64_t price = 64 * 64 * 8;  // a cluster costs as much as 8 squares
    struct Case {
        int gap;
        int clusters;
    };
    // The box wastes 64 * gap pixels: apart once that exceeds the price.
    const Case cases[] = {{0, 1}, {64, 1}, {511, 1}, {512, 1}, {513, 2}, {2000, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("gap " + std::to_string(c.gap));
        const std::vector<Rect> damage = {{100, 100, 64, 64}, {164 + c.gap, 100, 64, 64}};
        PresentPlanner planner({.clusterPixels = price,
                                .blitPixels = 1 << 30,
                                .maxClusters = 8,
                                .maxBlits = 8,
                                .narrowPercent = 100});
        const PresentPlan& plan = planner.plan(damage, 8000, 1000);
        EXPECT_EQ(plan.clusters(), c.clusters);
        EXPECT_EQ(plan.sentPixels(), c.clusters == 2 ? 2 * 64 * 64 : (128 + c.gap) * 64);
        ExpectSound(plan, damage, 8000, 1000, planner.costs());
    }
}

TEST(PresentPlan, TheCapsKeepTheMostSavingCuts) {
    // Three groups: two far off in the corners, one near the first.
    std::vector<Rect> damage = TileGrid(0, 0, 2, 2);
    for (const Rect& r : TileGrid(200, 0, 2, 2)) damage.push_back(r);
    for (const Rect& r : TileGrid(3800, 2100, 2, 2)) damage.push_back(r);
    const PresentCosts free{.clusterPixels = 0, .blitPixels = 0, .maxClusters = 2, .maxBlits = 3};
    PresentPlanner planner(free);
    const PresentPlan& plan = planner.plan(damage, 3840, 2160);
    // The corner goes alone; the two near ones share a cluster but not a blit.
    ASSERT_EQ(plan.clusters(), 2);
    ASSERT_EQ(plan.blits.size(), 3u);
    std::vector<Rect> bounds = plan.clusterBounds;
    std::sort(bounds.begin(), bounds.end(), [](const Rect& a, const Rect& b) { return a.x < b.x; });
    EXPECT_EQ(bounds[0], (Rect{0, 0, 216, 16}));
    EXPECT_EQ(bounds[1], (Rect{3800, 2100, 16, 16}));
    ExpectSound(plan, damage, 3840, 2160, free);
}

// An X server copies full-width rows of a put in one piece: a cluster wider
// than 100/narrowPercent of the frame is cheaper sent full width, and two
// pixels at the ends of its top row make the blits span that.
TEST(PresentPlan, WideClustersAreSentFullWidth) {
    struct Case {
        const char* name;
        int width;  // of the damage, on a frame 1000 wide
        bool widened;
    };
    const Case cases[] = {{"half the width", 500, false},
                          {"70% of the width", 704, false},
                          {"72% of the width", 720, true},
                          {"90% of the width", 904, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rect> damage = {{40, 100, c.width, 80}};
        PresentPlanner planner({.clusterPixels = 1 << 20,
                                .blitPixels = 1 << 20,
                                .maxClusters = 8,
                                .maxBlits = 8,
                                .narrowPercent = 140});
        const PresentPlan& plan = planner.plan(damage, 1000, 600);
        ASSERT_EQ(plan.clusters(), 1);
        const Rect expected = c.widened ? Rect{0, 100, 1000, 80} : damage[0];
        EXPECT_EQ(plan.clusterBounds[0], expected);
        EXPECT_EQ(plan.copiedPixels(), int64_t{c.width} * 80 + (c.widened ? 2 : 0));
        ExpectSound(plan, damage, 1000, 600, planner.costs());
    }
}

TEST(PresentPlan, TheSameRectanglesInAnyOrderGiveTheSamePlan) {
    const std::vector<Rect> damage = Scatter(1920, 1080, 700, 11);
    for (const PresentCosts& costs : {kShellCosts, kRegionCosts}) {
        SCOPED_TRACE(costs.damageBlits ? "the damage as blits" : "planned blits");
        PresentPlanner first(costs);
        const PresentPlan expected = first.plan(damage, 1920, 1080);
        std::mt19937 rng(5);
        for (int round = 0; round < 5; ++round) {
            std::vector<Rect> shuffled = damage;
            std::shuffle(shuffled.begin(), shuffled.end(), rng);
            PresentPlanner planner(costs);
            const PresentPlan& plan = planner.plan(shuffled, 1920, 1080);
            EXPECT_EQ(plan.blits, expected.blits);
            EXPECT_EQ(plan.clusterEnd, expected.clusterEnd);
            EXPECT_EQ(plan.clusterBounds, expected.clusterBounds);
        }
    }
}

// With the damage as blits, what is copied is the damage and nothing else
// (but the two pixels that widen a cluster), in the same clusters as the
// planned blits would go.
TEST(PresentPlan, TheDamageAsBlitsCopiesOnlyTheDamage) {
    // A checkerboard of tiles (the planned blit takes the gaps too), a far
    // block and a row of tiles nearly as wide as the frame.
    std::vector<Rect> damage;
    for (const Rect& r : TileGrid(16, 16, 8, 8)) {
        if ((r.x / 8 + r.y / 8) % 2 == 0) damage.push_back(r);
    }
    for (const Rect& r : TileGrid(3000, 1800, 6, 3)) damage.push_back(r);
    for (const Rect& r : TileGrid(64, 1900, 464, 1)) damage.push_back(r);
    PresentPlanner planner(kRegionCosts), planned(kShellCosts);
    const PresentPlan& plan = planner.plan(damage, 3840, 2160);
    ExpectSound(plan, damage, 3840, 2160, planner.costs());
    int widened = 0;
    for (const Rect& b : plan.clusterBounds) widened += b.w == 3840 ? 1 : 0;
    EXPECT_EQ(widened, 1) << "the wide row goes full width";
    EXPECT_EQ(plan.copiedPixels(), int64_t{64} * static_cast<int64_t>(damage.size()) + 2 * widened);
    const PresentPlan& other = planned.plan(damage, 3840, 2160);
    EXPECT_EQ(plan.clusterBounds, other.clusterBounds);
    EXPECT_GT(other.copiedPixels(), plan.copiedPixels());
}

// The shell's view: a screen that receives only the planned blits of each
// frame from the frame buffer stays equal to the frame, for the show's own
// damage over hundreds of frames.
struct ShowCase {
    const char* name;
    const char* settings;
    int w, h, frames;
};

TEST(PresentPlan, PresentingThePlannedBlitsKeepsTheScreenEqualToTheFrame) {
    const ShowCase cases[] = {
        {"typical, 640x360", "20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1", 640, 360, 600},
        {"shaking, 480x270", "20,255,160,40,60,10,1,0,5,0,3,0,255,220,120,1,0,-1", 480, 270, 400},
        {"everything at its top, 320x240", "50,0,255,255,360,30,0,0,10,0,5,0,255,0,255,1,0,-1", 320,
         240, 400},
        {"a lone comet, 1920x1080", "1,255,128,0,1,0,0,0,1,0,1,0,255,128,0,0,0,-1", 1920, 1080,
         120},
        {"1x1", "20,255,160,40,60,10,1,0,5,0,3,0,255,220,120,1,0,-1", 1, 1, 200},
        {"1x64", "20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1", 1, 64, 200},
        {"64x1", "20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1", 64, 1, 200},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = settings::ReadSettings(c.settings);
        ASSERT_EQ(read.status, settings::LoadStatus::Ok) << read.why;
        show::Show show(show::OptionsFromSettings(read.record), c.w, c.h, 42);
        show.setBackground(show::test_util::Pattern(c.w, c.h));
        image::Image frame(c.w, c.h), screen(c.w, c.h);
        // Every other frame planned with the damage as blits: each way must
        // keep the screen whole.
        PresentPlanner merged(kShellCosts), exact(kRegionCosts);
        int64_t sent = 0, copied = 0;
        for (int f = 0; f < c.frames; ++f) {
            show.step(1.0 / 60.0);
            show.draw(frame.view());
            PresentPlanner& planner = f % 2 ? exact : merged;
            const PresentPlan& plan = planner.plan(show.damage(), c.w, c.h);
            ASSERT_NO_FATAL_FAILURE(ExpectSound(plan, show.damage(), c.w, c.h, planner.costs()));
            for (const Rect& b : plan.blits) {
                for (int y = b.y; y < b.y + b.h; ++y) {
                    std::copy_n(frame.view().row(y) + b.x, b.w, screen.view().row(y) + b.x);
                }
            }
            ASSERT_EQ(image::PixelChecksum(screen.view()), image::PixelChecksum(frame.view()))
                << "frame " << f;
            sent += plan.sentPixels();
            copied += plan.copiedPixels();
        }
        // Whole frames would send and copy frames * w * h pixels.
        std::printf("[ figure ] %-32s sent %5.1f%%, copied %5.1f%% of whole frames\n", c.name,
                    100.0 * static_cast<double>(sent) / (double{1} * c.frames * c.w * c.h),
                    100.0 * static_cast<double>(copied) / (double{1} * c.frames * c.w * c.h));
    }
}

}  // namespace
}  // namespace kivo::renderer

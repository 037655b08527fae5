// The renderer's desk: which monitors get a show or a dark window, each
// show's seed, the sound's place across the desk, the pointer's threshold per
// window, and the frame loop's shared arithmetic.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "image/image.h"
#include "renderer/input.h"
#include "renderer/screens.h"
#include "renderer/shell.h"

namespace kivo::renderer {
namespace {

// Builds a monitor from a device name, its rectangle on the desk, and whether it is flagged
// primary.
Monitor M(const char* device, int x, int y, int w, int h, bool primary = false) {
    return {device, {x, y, w, h}, primary};
}

// With show false and night false the screen gets a dark window; night true means the night is
// painted without a show.
struct Expect {
    const char* device;
    bool show;
    bool night = false;  // no show, but the night painted onto the window
};

// `desk` is the expected bounding rectangle of every planned screen. `primaryKept` is false when
// the primary monitor was dropped, so then no planned screen may carry the primary flag.
struct PlanCase {
    const char* what;
    std::vector<Monitor> monitors;
    uint64_t budget;
    std::vector<Expect> screens;
    image::Rect desk;
    bool primaryKept = true;  // the first screen is the primary monitor
};

// Bytes one 8K screen takes under the per-screen buffer count; budgets below are built from these
// two sizes.
constexpr uint64_t k8K = uint64_t{7680} * 4320 * 4 * kBuffersPerScreen;
constexpr uint64_t kFullHd = uint64_t{1920} * 1080 * 4 * kBuffersPerScreen;

// Worked desks: a monitor at -1280 beside a 1920-wide primary gives x -1280, width 3200. A
// 1080x1920 portrait at 2500,-1920 reaches 3580 across and spans -1920 to 1080, height 3000. In
// the budget case P spends k8K, Q would overflow and goes dark, and S still fits the remaining
// kFullHd, so a refused screen spends nothing. Dark and night screens still widen the desk: 1920 +
// 16385 = 18305.
TEST(PlanDesk, WhichMonitorsGetAShowADarkWindowOrNone) {
    const PlanCase cases[] = {
        {"one monitor",
         {M("P", 0, 0, 1920, 1080, true)},
         kScreenBudgetBytes,
         {{"P", true}},
         {0, 0, 1920, 1080}},
        {"zero monitors: the primary screen's metrics",
         {},
         kScreenBudgetBytes,
         {{"", true}},
         {0, 0, 1280, 1024}},
        {"only empty monitors count as none",
         {M("A", 0, 0, 0, 1080), M("B", 5, 5, 100, -3)},
         kScreenBudgetBytes,
         {{"", true}},
         {0, 0, 1280, 1024}},
        {"primary listed last comes first; a monitor left of it has a negative origin",
         {M("L", -1280, 0, 1280, 1024), M("P", 0, 0, 1920, 1080, true)},
         kScreenBudgetBytes,
         {{"P", true}, {"L", true}},
         {-1280, 0, 3200, 1080}},
        {"portrait above the primary, a gap beside it",
         {M("P", 0, 0, 1920, 1080, true), M("T", 2500, -1920, 1080, 1920)},
         kScreenBudgetBytes,
         {{"P", true}, {"T", true}},
         {0, -1920, 3580, 3000}},
        {"no primary flagged: the one at the origin",
         {M("A", 1920, 0, 800, 600), M("B", 0, 0, 1920, 1080)},
         kScreenBudgetBytes,
         {{"B", true}, {"A", true}},
         {0, 0, 2720, 1080}},
        {"a 1x1 monitor is a screen like any",
         {M("P", 0, 0, 1920, 1080, true), M("D", 1920, 0, 1, 1)},
         kScreenBudgetBytes,
         {{"P", true}, {"D", true}},
         {0, 0, 1921, 1080}},
        {"mirrored: equal monitors get one window, the primary's",
         {M("A", 0, 0, 1920, 1080), M("P", 0, 0, 1920, 1080, true)},
         kScreenBudgetBytes,
         {{"P", true}},
         {0, 0, 1920, 1080}},
        {"equal, neither primary: the first listed",
         {M("P", -800, 0, 800, 600, true), M("A", 0, 0, 800, 600), M("B", 0, 0, 800, 600)},
         kScreenBudgetBytes,
         {{"P", true}, {"A", true}},
         {-800, 0, 1600, 600}},
        {"inside another: no window, even the primary",
         {M("P", 100, 100, 800, 600, true), M("BIG", 0, 0, 1920, 1080)},
         kScreenBudgetBytes,
         {{"BIG", true}},
         {0, 0, 1920, 1080},
         false},
        {"a partial overlap is covered by both",
         {M("P", 0, 0, 1920, 1080, true), M("R", 1800, 0, 1920, 1080)},
         kScreenBudgetBytes,
         {{"P", true}, {"R", true}},
         {0, 0, 3720, 1080}},
        {"larger than the show takes: the night without a show, whatever the budget",
         {M("P", 0, 0, 1920, 1080, true), M("W", 1920, 0, 16385, 1000)},
         UINT64_MAX,
         {{"P", true}, {"W", false, true}},
         {0, 0, 18305, 1080}},
        {"one 8K fits; a second does not, a small one after it still does",
         {M("P", 0, 0, 7680, 4320, true), M("Q", 7680, 0, 7680, 4320),
          M("S", -1920, 0, 1920, 1080)},
         k8K + kFullHd,
         {{"P", true}, {"Q", false}, {"S", true}},
         {-1920, 0, 17280, 4320}},
        {"the primary alone over the budget: dark too",
         {M("P", 0, 0, 7680, 4320, true)},
         k8K - 1,
         {{"P", false}},
         {0, 0, 7680, 4320}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DeskPlan plan = PlanDesk(c.monitors, 1280, 1024, c.budget);
        ASSERT_EQ(plan.screens.size(), c.screens.size());
        for (size_t i = 0; i < c.screens.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(plan.screens[i].monitor.device, c.screens[i].device);
            EXPECT_EQ(plan.screens[i].show, c.screens[i].show);
            EXPECT_EQ(plan.screens[i].night, c.screens[i].night);
            // Every screen without a show carries a reason, and a shown one carries none.
            EXPECT_EQ(plan.screens[i].why.empty(), c.screens[i].show);
            // The primary is moved to the front, and only index 0 may be flagged primary.
            EXPECT_EQ(plan.screens[i].monitor.primary, i == 0 && c.primaryKept);
        }
        EXPECT_EQ(plan.desk, c.desk);
    }
}

TEST(PlanDesk, TheDefaultBudgetHoldsThree8KMonitorsButNotFour) {
    // Budget omitted, so the default applies; the zero metrics are unused because monitors are
    // listed.
    const DeskPlan plan = PlanDesk(
        {M("P", 0, 0, 7680, 4320, true), M("R", 7680, 0, 7680, 4320), M("T", 0, 4320, 7680, 4320),
         M("U", 7680, 4320, 7680, 4320), M("S", 15360, 0, 800, 600)},
        0, 0);
    ASSERT_EQ(plan.screens.size(), 5u);
    // Three 8K screens fit and the fourth, U, is refused. The small S after it still fits, so
    // planning goes on past a refusal.
    for (int i : {0, 1, 2, 4}) EXPECT_TRUE(plan.screens[static_cast<size_t>(i)].show) << i;
    EXPECT_FALSE(plan.screens[3].show);
    EXPECT_NE(plan.screens[3].why.find("budget"), std::string::npos);
    // About 530.8 MB for each 8K screen.
    EXPECT_NEAR(static_cast<double>(ScreenBytes(7680, 4320)) / 1e6, 530.8, 0.1);
}

// What makes the renderer rebuild its windows when no change message came.
TEST(SameScreens, AnyChangeToTheWindowsTheDeskNeedsCounts) {
    // The reference plan: two side-by-side monitors, both within the default budget.
    const std::vector<Monitor> desk = {M("P", 0, 0, 1920, 1080, true), M("R", 1920, 0, 1280, 1024)};
    const DeskPlan now = PlanDesk(desk, 1920, 1080);
    // Planning the same monitors twice must compare equal, or the renderer would rebuild its
    // windows without cause.
    EXPECT_TRUE(SameScreens(now, PlanDesk(desk, 1920, 1080)));
    // The primary screen's metrics only matter when no monitor is listed.
    EXPECT_TRUE(SameScreens(now, PlanDesk(desk, 800, 600)));
    // Each variant differs from `desk` in one respect. With a kFullHd budget, P uses all of it and
    // R goes dark, so a change in which screens get a show counts too.
    const struct {
        const char* what;
        std::vector<Monitor> monitors;
        uint64_t budget;
    } changes[] = {
        {"a monitor removed", {M("P", 0, 0, 1920, 1080, true)}, kScreenBudgetBytes},
        {"a monitor added",
         {M("P", 0, 0, 1920, 1080, true), M("R", 1920, 0, 1280, 1024), M("L", -800, 0, 800, 600)},
         kScreenBudgetBytes},
        {"moved",
         {M("P", 0, 0, 1920, 1080, true), M("R", 1920, 56, 1280, 1024)},
         kScreenBudgetBytes},
        {"a new mode",
         {M("P", 0, 0, 1920, 1080, true), M("R", 1920, 0, 1024, 768)},
         kScreenBudgetBytes},
        {"another device in the same place",
         {M("P", 0, 0, 1920, 1080, true), M("S", 1920, 0, 1280, 1024)},
         kScreenBudgetBytes},
        {"the other one is the primary now",
         {M("P", 0, 0, 1920, 1080), M("R", 1920, 0, 1280, 1024, true)},
         kScreenBudgetBytes},
        {"no longer within the budget", desk, kFullHd},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(SameScreens(now, PlanDesk(c.monitors, 1920, 1080, c.budget)));
        // Checked both ways, so neither argument order hides a difference.
        EXPECT_FALSE(SameScreens(PlanDesk(c.monitors, 1920, 1080, c.budget), now));
    }
}

TEST(ScreenSeed, FirstScreenKeepsTheSessionSeedOthersDifferAndRepeat) {
    // Index 0 returns the session seed unchanged. Sixteen indices give sixteen distinct seeds, the
    // same on every call.
    for (const uint64_t session : {uint64_t{0}, uint64_t{1}, uint64_t{0x123456789abcdefull}}) {
        SCOPED_TRACE(session);
        EXPECT_EQ(ScreenSeed(session, 0), session);
        std::set<uint64_t> seen;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(ScreenSeed(session, i), ScreenSeed(session, i));
            seen.insert(ScreenSeed(session, i));
        }
        EXPECT_EQ(seen.size(), 16u);
    }
    // Neighbouring sessions do not share a screen's seed with each other.
    EXPECT_NE(ScreenSeed(1, 1), ScreenSeed(2, 0));
    EXPECT_NE(ScreenSeed(1, 2), ScreenSeed(2, 1));
}

// Same options and size, only the seed differs. After 240 steps of 1/60 s, four seconds of show,
// the frames must differ.
TEST(ScreenSeed, TwoScreensOfOneSessionPlayDifferentShows) {
    show::ShowOptions options;
    options.cometCount = 5;
    show::Show a(options, 320, 200, ScreenSeed(42, 0));
    show::Show b(options, 320, 200, ScreenSeed(42, 1));
    image::Image fa(320, 200), fb(320, 200);
    for (int i = 0; i < 240; ++i) {
        a.step(1.0 / 60);
        b.step(1.0 / 60);
    }
    a.draw(fa.view());
    b.draw(fb.view());
    EXPECT_NE(image::PixelChecksum(fa.view(), image::kColourBits),
              image::PixelChecksum(fb.view(), image::kColourBits));
}

// Pan runs from -0.7 at the desk's left edge to 0.7 at its right edge. On a desk from -1920 of
// width 3840, x = 960 lies at (960+1920)/3840 = 0.75, giving (0.75·2 − 1)·0.7 = 0.35. Positions
// past the edges clamp, and a zero-width desk yields the left value.
TEST(ImpactPan, AcrossTheWholeDesk) {
    struct Case {
        const char* what;
        double x;
        image::Rect desk;
        float pan;
    };
    const Case cases[] = {
        {"left edge of one monitor", 0, {0, 0, 1920, 1080}, -0.7f},
        {"middle of one monitor", 960, {0, 0, 1920, 1080}, 0.0f},
        {"right edge of one monitor", 1920, {0, 0, 1920, 1080}, 0.7f},
        {"the middle of a primary right of another is right of centre",
         960 + 0,
         {-1920, 0, 3840, 1080},
         0.35f},
        {"a monitor left of the primary sounds left", -960, {-1920, 0, 3840, 1080}, -0.35f},
        {"beyond the desk: clamped", 5000, {0, 0, 1920, 1080}, 0.7f},
        {"an empty desk does not divide by zero", 0, {0, 0, 0, 0}, -0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(ImpactPan(c.x, c.desk), c.pan, 1e-5);
    }
}

// The dpi passed with each move sets that move's threshold, while the distance is still measured
// from the first position. In the third case the reference is 1910,500. 1918 at 192 DPI is 8 ≤ 10,
// but 1916,506 at 96 DPI is 6 > 5 on both axes. At 120 DPI the threshold is 6, so -306 is a nudge
// and -307 ends the show.
TEST(EndOnInputPerWindow, EachMoveIsJudgedAtItsOwnWindowsDpi) {
    struct Move {
        int32_t x, y;
        int dpi;
        EndReason reason;
    };
    struct Case {
        const char* what;
        std::vector<Move> moves;
    };
    const Case cases[] = {
        {"7 pixels end the show on a 96 DPI monitor",
         {{100, 100, 96, EndReason::None}, {107, 100, 96, EndReason::MouseMove}}},
        {"7 pixels are a nudge on a 144 DPI monitor (threshold 8)",
         {{100, 100, 144, EndReason::None},
          {107, 100, 144, EndReason::None},
          {109, 100, 144, EndReason::MouseMove}}},
        {"from a 192 DPI monitor onto a 96 DPI one: the second's threshold",
         {{1910, 500, 192, EndReason::None},
          {1918, 500, 192, EndReason::None},
          {1916, 506, 96, EndReason::MouseMove}}},
        {"a monitor left of the primary: negative positions",
         {{-300, 40, 120, EndReason::None},
          {-306, 40, 120, EndReason::None},
          {-307, 40, 120, EndReason::MouseMove}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Default-constructed; every call below supplies its own dpi.
        EndOnInput rule;
        for (size_t i = 0; i < c.moves.size(); ++i) {
            SCOPED_TRACE(i);
            const Move& m = c.moves[i];
            EXPECT_EQ(rule.Decide(Input::MouseMove, m.x, m.y, m.dpi), m.reason);
        }
    }
}

// The step is clamped to [0, kMaxStepSeconds], and NaN becomes 0.
TEST(StepSeconds, ClampsStallsAndNonsense) {
    EXPECT_DOUBLE_EQ(StepSeconds(1.0 / 60), 1.0 / 60);
    EXPECT_DOUBLE_EQ(StepSeconds(5.0), kMaxStepSeconds);
    EXPECT_DOUBLE_EQ(StepSeconds(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(StepSeconds(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

// The result is the first grid point deadline + k·period strictly after `now` with k ≥ 1, and
// `missed` is k − 1. For now = 1375, k = 4 gives 1400, with 1100, 1200 and 1300 missed. For now =
// 1100, k = 2 gives 1200 with one missed. A zero period is taken as 1.
TEST(NextDeadline, StaysOnTheGridAndSkipsWhatWasMissed) {
    struct Case {
        const char* what;
        int64_t deadline, period, now, next, missed;
    };
    const Case cases[] = {
        {"on time", 1000, 100, 1000, 1100, 0},
        {"a little late: the next one still ahead", 1000, 100, 1050, 1100, 0},
        {"exactly one period late: skips one", 1000, 100, 1100, 1200, 1},
        {"several periods late: keeps the phase", 1000, 100, 1375, 1400, 3},
        {"a zero period counts as one", 10, 0, 10, 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset, so each case reads only what this call wrote.
        int64_t missed = 0;
        EXPECT_EQ(NextDeadline(c.deadline, c.period, c.now, &missed), c.next);
        EXPECT_EQ(missed, c.missed);
    }
}

// A screen in memory, as the tests' shell.
class MemorySurface : public Surface {
public:
    image::PixelBuffer frame() const override { return picture_.view(); }
    // Replaces the picture at the new size and never fails.
    bool resize(int w, int h) override {
        picture_ = image::Image(w, h);
        return true;
    }
    // Counts every present and keeps every damage rectangle, so the test can check each one
    // against the surface's bounds.
    void present(const std::vector<image::Rect>& rects) override {
        ++presents_;
        for (const image::Rect& r : rects) presented_.push_back(r);
    }
    mutable image::Image picture_;
    int presents_ = 0;
    std::vector<image::Rect> presented_;
};

// Logs callbacks into `order_`: 's' per step, the screen's digit per draw, 'p' per present.
// `impacts_` collects each screen that reported an impact.
class Recorder : public FrameObserver {
public:
    void stepped() override { order_ += 's'; }
    void impact(int screen, const show::ImpactEvent&) override { impacts_.insert(screen); }
    void drawn(int screen) override { order_ += static_cast<char>('0' + screen); }
    void presented(int) override { order_ += 'p'; }
    std::string order_;
    std::set<int> impacts_;
};

// refA replays show a alone, with the same seed and elapsed times run through StepSeconds. Equal
// ticks and an equal checksum show that the loop steps each show exactly as a lone show would,
// including the clamped 10-second stall.
TEST(FrameLoop, StepsEveryShowOnOneClockAndPresentsEachOnesDamage) {
    show::ShowOptions options;
    options.cometCount = 10;
    options.speed = 10;
    show::Show a(options, 160, 100, 7), b(options, 90, 160, 8);
    show::Show refA(options, 160, 100, 7);
    MemorySurface sa, sb;
    // Each surface is sized to its show before being added to the loop.
    ASSERT_TRUE(sa.resize(160, 100));
    ASSERT_TRUE(sb.resize(90, 160));
    FrameLoop loop;
    loop.add(a, sa);
    loop.add(b, sb);
    Recorder recorder;
    image::Image ref(160, 100);
    for (int i = 0; i < 600; ++i) {
        // A stall in the middle is stepped as kMaxStepSeconds.
        const double elapsed = i == 300 ? 10.0 : 1.0 / 60;
        loop.frame(elapsed, &recorder);
        refA.step(StepSeconds(elapsed));
        (void)refA.takeEvents();
        refA.draw(ref.view());
    }
    // Each frame steps all shows once, then draws and presents screen 0 and screen 1 in turn:
    // "s0p1p".
    EXPECT_EQ(recorder.order_.substr(0, 10), "s0p1ps0p1p");
    EXPECT_EQ(sa.presents_, 600);
    EXPECT_EQ(sb.presents_, 600);
    // One clock: both shows advance by the same number of ticks despite their different sizes.
    EXPECT_EQ(a.ticks(), b.ticks());
    EXPECT_EQ(a.ticks(), refA.ticks());
    EXPECT_EQ(image::PixelChecksum(sa.picture_.view(), image::kColourBits),
              image::PixelChecksum(ref.view(), image::kColourBits));
    // Over 600 frames with ten fast comets, both screens reported at least one impact to the
    // observer.
    EXPECT_EQ(recorder.impacts_, (std::set<int>{0, 1}));
    // Every damage rectangle presented for b lies inside its 90x160 surface.
    for (const image::Rect& r : sb.presented_) {
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= 90 && r.y + r.h <= 160);
    }
}

}  // namespace
}  // namespace kivo::renderer

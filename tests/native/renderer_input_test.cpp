// When the renderer's show ends on the user: which inputs end it, and how far
// the pointer may wander first.
#include <gtest/gtest.h>

#include <vector>

#include "renderer/input.h"

namespace kivo::renderer {
namespace {

// One input fed to the rule; the position only matters for MouseMove steps.
struct Step {
    Input input;
    int32_t x = 0, y = 0;
};

// The loop feeds every step even after the show has ended, so `reason` is the result of the final
// step while `endsAt` records the first non-None one.
struct Case {
    const char* what;
    int dpi;
    std::vector<Step> steps;
    EndReason reason;   // what the last step gives
    size_t endsAt = 0;  // index of the first step that ends the show (all steps if none)
};

// At 96 DPI the threshold is 5, so a move of exactly 5 on either axis from the first position is a
// nudge and 6 ends the show; 144 DPI allows 8 and 192 allows 10. The last case spans INT32_MIN to
// INT32_MAX, a distance that does not fit in int32_t, and must still end the show.
TEST(EndOnInput, WhichInputsEndTheShowAndWhen) {
    const Case cases[] = {
        {"a key", 96, {{Input::Key}}, EndReason::Key, 0},
        {"a button", 96, {{Input::MouseButton}}, EndReason::MouseButton, 0},
        {"losing the activation", 96, {{Input::Deactivated}}, EndReason::Deactivated, 0},
        {"a suspend", 96, {{Input::Suspend}}, EndReason::Suspend, 0},
        {"a close request", 96, {{Input::Close}}, EndReason::Close, 0},
        {"the first move only sets the reference",
         96,
         {{Input::MouseMove, 900, 700}},
         EndReason::None,
         1},
        {"five pixels at 96 DPI is a nudge",
         96,
         {{Input::MouseMove, 100, 100}, {Input::MouseMove, 105, 95}, {Input::MouseMove, 95, 105}},
         EndReason::None,
         3},
        {"six pixels on x ends it",
         96,
         {{Input::MouseMove, 100, 100}, {Input::MouseMove, 106, 100}},
         EndReason::MouseMove,
         1},
        {"six pixels on y ends it",
         96,
         {{Input::MouseMove, 100, 100}, {Input::MouseMove, 100, 94}},
         EndReason::MouseMove,
         1},
        {"the reference stays the first position, not the last",
         96,
         {{Input::MouseMove, 100, 100}, {Input::MouseMove, 104, 100}, {Input::MouseMove, 108, 100}},
         EndReason::MouseMove,
         2},
        {"a key after nudges",
         96,
         {{Input::MouseMove, 10, 10}, {Input::MouseMove, 12, 12}, {Input::Key}},
         EndReason::Key,
         2},
        {"144 DPI allows eight pixels",
         144,
         {{Input::MouseMove, 0, 0}, {Input::MouseMove, 8, -8}, {Input::MouseMove, 9, 0}},
         EndReason::MouseMove,
         2},
        {"192 DPI allows ten pixels",
         192,
         {{Input::MouseMove, 0, 0}, {Input::MouseMove, -10, 10}, {Input::MouseMove, 0, 11}},
         EndReason::MouseMove,
         2},
        {"far-apart monitors do not overflow",
         96,
         {{Input::MouseMove, INT32_MIN, INT32_MAX}, {Input::MouseMove, INT32_MAX, INT32_MAX}},
         EndReason::MouseMove,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh rule per case, so no reference position carries over from the previous case.
        EndOnInput rule(c.dpi);
        // steps.size() means "never ended"; only the first ending step is recorded.
        size_t endsAt = c.steps.size();
        EndReason last = EndReason::None;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            last = rule.Decide(c.steps[i].input, c.steps[i].x, c.steps[i].y);
            if (last != EndReason::None && endsAt == c.steps.size()) endsAt = i;
        }
        EXPECT_EQ(last, c.reason);
        EXPECT_EQ(endsAt, c.endsAt);
    }
}

// A display mode switch moved the pointer: from there on, moves count from where
// it was put.
TEST(EndOnInput, APointerMovedForTheUserIsTheNewReference) {
    // The first move only sets the reference; Rebase then replaces it with the pointer's new
    // place.
    EndOnInput rule;
    EXPECT_EQ(rule.Decide(Input::MouseMove, 300, 200), EndReason::None);
    rule.Rebase(639, 200);
    // Three pixels from the rebased reference: a nudge. The move back to 300,200 is 339 pixels
    // from it and ends the show.
    EXPECT_EQ(rule.Decide(Input::MouseMove, 642, 203), EndReason::None);
    EXPECT_EQ(rule.Decide(Input::MouseMove, 300, 200), EndReason::MouseMove);
    // Rebase on a rule that has seen no move also sets the reference, so the first move after it
    // is judged instead of only recorded.
    EndOnInput fresh;
    fresh.Rebase(10, 10);
    EXPECT_EQ(fresh.Decide(Input::MouseMove, 20, 10), EndReason::MouseMove);
}

// The threshold is 5 pixels scaled by dpi/96 and rounded to the nearest: 120 gives 6.25 → 6, 144
// gives 7.5 → 8, 168 gives 8.75 → 9, 48 gives 2.5 → 3, and 1 gives 0.05 → 0.
TEST(EndOnInput, TheThresholdFollowsTheDpiAsMulDivRounds) {
    const struct {
        int dpi, threshold;
    } cases[] = {{96, 5}, {120, 6}, {144, 8}, {168, 9}, {192, 10}, {288, 15}, {48, 3}, {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(MoveThreshold(c.dpi), c.threshold);
    }
}

}  // namespace
}  // namespace kivo::renderer

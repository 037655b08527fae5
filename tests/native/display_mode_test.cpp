// The display-mode choice against a scripted display: what it asks the display,
// in which order, and what it makes of the answers.
#include "renderer/display_mode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/resolutions.h"

namespace kivo::renderer {
namespace {

// Formats a size as "WxH", the same form as the call log and the resolution list's entry texts.
std::string Text(DisplaySize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// Answers as scripted and writes down every question, "; " between them.
class ScriptedDisplay final : public DisplayModes {
public:
    // The answer to CurrentSize. Setting it to nullopt plays a display whose size cannot be read.
    std::optional<DisplaySize> current;
    bool testPasses = true;
    bool switchWorks = true;
    std::string calls;

    std::optional<DisplaySize> CurrentSize() override {
        Note("current");
        return current;
    }
    bool Test(DisplaySize size) override {
        Note("test " + Text(size));
        return testPasses;
    }
    bool Switch(DisplaySize size) override {
        Note("switch " + Text(size));
        return switchWorks;
    }

private:
    // Joins calls with "; " so each case compares its log against one string. An empty log means
    // the display was never asked.
    void Note(const std::string& call) { calls += (calls.empty() ? "" : "; ") + call; }
};

// 1024x768, which is list entry 2, so index 2 finds the display already at the requested size.
constexpr DisplaySize kXvfb{1024, 768};
constexpr bool kPass = true, kFail = false;

// The cases show the order. A clear box (force 0) or an index outside 0..4 returns NotAsked
// without a call. Any nonzero force counts as set. Otherwise the current size is read first, and a
// match on both width and height gives AlreadySet. A mismatch or an unknown size leads to Test,
// and then Switch only if Test passed. A refusal at either step gives Skipped.
TEST(DisplayMode, ChoiceFollowsTheSettingsAndTheDisplaysAnswers) {
    const struct Case {
        const char* name;
        int force, index;  // ForceResolution, ResolutionIndex
        std::optional<DisplaySize> current;
        bool test, switched;  // the display's answers
        ModeSwitch outcome;
        const char* calls;
    } cases[] = {
        {"box clear", 0, 0, kXvfb, kPass, kPass, ModeSwitch::NotAsked, ""},
        {"no entry chosen", 1, -1, kXvfb, kPass, kPass, ModeSwitch::NotAsked, ""},
        {"index past the list", 1, 5, kXvfb, kPass, kPass, ModeSwitch::NotAsked, ""},
        {"index below -1", 1, -2, kXvfb, kPass, kPass, ModeSwitch::NotAsked, ""},
        {"largest 16-bit index", 1, 32767, kXvfb, kPass, kPass, ModeSwitch::NotAsked, ""},
        {"already at that size", 1, 2, kXvfb, kPass, kPass, ModeSwitch::AlreadySet, "current"},
        {"switched", 1, 0, kXvfb, kPass, kPass, ModeSwitch::Changed,
         "current; test 640x480; switch 640x480"},
        {"a greyed box counts as set", 2, 4, kXvfb, kPass, kPass, ModeSwitch::Changed,
         "current; test 1600x1200; switch 1600x1200"},
        {"test refused: no switch", 1, 0, kXvfb, kFail, kPass, ModeSwitch::Skipped,
         "current; test 640x480"},
        {"switch failed", 1, 1, kXvfb, kPass, kFail, ModeSwitch::Skipped,
         "current; test 800x600; switch 800x600"},
        {"same width, other height", 1, 2, DisplaySize{1024, 600}, kPass, kPass,
         ModeSwitch::Changed, "current; test 1024x768; switch 1024x768"},
        {"same height, other width", 1, 2, DisplaySize{1280, 768}, kFail, kPass,
         ModeSwitch::Skipped, "current; test 1024x768"},
        {"current size unknown", 1, 2, std::nullopt, kPass, kPass, ModeSwitch::Changed,
         "current; test 1024x768; switch 1024x768"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDisplay display;
        display.current = c.current;
        display.testPasses = c.test;
        display.switchWorks = c.switched;
        const ModeSwitch outcome = ApplyModeSettings(c.force, c.index, display);
        // Prints the outcome's name when it differs from the expected one.
        EXPECT_EQ(outcome, c.outcome) << ModeSwitchName(outcome);
        EXPECT_EQ(display.calls, c.calls);
    }
}

// Each list entry asks for the size its text names.
TEST(DisplayMode, EveryListEntryAsksForItsOwnSize) {
    // The sizes in list order, index 0 to 4.
    const std::string expected[] = {"640x480", "800x600", "1024x768", "1280x1024", "1600x1200"};
    ASSERT_EQ(settings::kResolutions.size(), std::size(expected));
    for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
        SCOPED_TRACE(expected[i]);
        // With force set, entry i must map to the size its own list text names; both the mapping
        // and the text are checked against one string.
        const std::optional<DisplaySize> size = RequestedSize(1, i);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(Text(*size), expected[i]);
        const std::wstring_view shown = settings::kResolutions[static_cast<size_t>(i)].text;
        EXPECT_EQ(std::string(shown.begin(), shown.end()), expected[i]);
    }
}

}  // namespace
}  // namespace kivo::renderer

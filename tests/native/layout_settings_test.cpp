// The settings dialog's layout against the settings file's field table: the
// two must agree on ranges and design-time values, or a load that fails
// part-way would leave controls showing values the file could never hold.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "forms/layout.h"
#include "resources/layouts.h"
#include "settings/settings_file.h"

namespace kivo {
namespace {

using forms::ControlSpec;
using forms::FindControl;
using forms::Kind;
using layouts::kSettingsForm;
using settings::kFields;

const ControlSpec& Get(std::string_view name, int index = -1) {
    const ControlSpec* c = FindControl(kSettingsForm.controls, name, index);
    if (!c) ADD_FAILURE() << "missing control " << name << "(" << index << ")";
    static const ControlSpec kNone{};
    return c ? *c : kNone;
}

TEST(SettingsLayout, SlidersMatchTheirFileFields) {
    const settings::SettingsRecord design;
    struct Case {
        int slider;
        int field;  // 0-based file field
        int32_t designValue;
    } cases[] = {
        {0, 0, design.DozodCount}, {1, 4, design.MarksSeconds}, {2, 5, design.FireSeconds},
        {3, 8, design.DovuvOpeed}, {4, 10, design.DovuvOize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "sldrate(" << c.slider << ") / " << kFields[c.field].name);
        const ControlSpec& s = Get("sldrate", c.slider);
        EXPECT_EQ(s.kind, Kind::Slider);
        EXPECT_EQ(s.slider.min, kFields[c.field].min);
        EXPECT_EQ(s.slider.max, kFields[c.field].max);
        EXPECT_EQ(s.slider.value, kFields[c.field].designValue);
        EXPECT_EQ(s.slider.value, c.designValue);
        EXPECT_EQ(s.slider.smallChange, 1);
        EXPECT_GT(s.slider.largeChange, 0);
        EXPECT_GT(s.slider.tickFrequency, 0);
    }
}

TEST(SettingsLayout, SwatchesStartWithTheDesignColours) {
    const settings::SettingsRecord design;
    for (auto [name, colour] :
         {std::pair{"Label6", design.TrailColor}, std::pair{"Label7", design.DozodColor}}) {
        SCOPED_TRACE(name);
        const ControlSpec& s = Get(name);
        EXPECT_EQ(s.backColor, static_cast<uint32_t>(colour));
        EXPECT_TRUE(s.flags & forms::kDisabled);
        EXPECT_TRUE(s.flags & forms::kBorder);
        EXPECT_TRUE(s.flags & forms::kClickable);
        EXPECT_TRUE(s.caption.empty());
    }
}

// Exactly the focusable controls take part in the tab order, each once, as 0..n-1.
TEST(SettingsLayout, TabOrderIsComplete) {
    std::set<int> seen;
    int focusable = 0;
    std::set<std::pair<std::string_view, int>> names;
    for (const ControlSpec& c : kSettingsForm.controls) {
        SCOPED_TRACE(testing::Message() << c.name << "(" << c.index << ")");
        EXPECT_TRUE(names.insert({c.name, c.index}).second) << "duplicate control";
        const bool takesFocus = c.kind == Kind::Button || c.kind == Kind::CheckBox ||
                                c.kind == Kind::ComboBox || c.kind == Kind::Slider;
        if (takesFocus) {
            ++focusable;
            EXPECT_TRUE(seen.insert(c.tabIndex).second) << "tab index " << c.tabIndex << " twice";
        } else {
            EXPECT_EQ(c.tabIndex, -1);
        }
    }
    ASSERT_EQ(focusable, 14);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), focusable - 1);
    EXPECT_EQ(Get("Command1").tabIndex, 0);  // the focus starts on "OK"
}

// Everything a user interacts with lies inside the client area (texts and
// lines may run past its edge and are cut off there).
TEST(SettingsLayout, ControlsFitTheClientArea) {
    for (const ControlSpec& c : kSettingsForm.controls) {
        if (c.kind == Kind::Line || (c.kind == Kind::Label && !(c.flags & forms::kClickable)) ||
            c.kind == Kind::Image) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << c.name << "(" << c.index << ")");
        EXPECT_GE(c.left, 0);
        EXPECT_GE(c.top, 0);
        EXPECT_LE(c.left + c.width, kSettingsForm.clientWidth);
        EXPECT_LE(c.top + c.height, kSettingsForm.clientHeight);
    }
    EXPECT_EQ(forms::TwipsToPixels(kSettingsForm.clientWidth, 96), 353);
    EXPECT_EQ(forms::TwipsToPixels(kSettingsForm.clientHeight, 96), 568);
}

}  // namespace
}  // namespace kivo

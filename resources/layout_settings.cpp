// frmsettings: the settings dialog. Places are in twips within the client
// area; the colour picker has no window and lives in the dialog's code.
#include <string_view>

#include "resources/layouts.h"
#include "resources/resource_ids.h"
#include "settings/settings_file.h"

namespace kivo::layouts {
namespace {

using forms::ControlSpec;
using forms::Kind;
using forms::SliderSpec;

// Colours hold red in the lowest byte, as the settings record does, so kNavy is blue alone at
// 0x80; it colours the credit line in the top band.
constexpr uint32_t kNavy = 0x00800000;
// Full red in that lowest byte, for the two web-address labels.
constexpr uint32_t kRed = 0x000000FF;
// Flag names by role: a heading is bold, and an end label sizes itself to its caption, which is
// why end labels give a height but no width.
constexpr uint32_t kHeading = forms::kBold;
constexpr uint32_t kEndLabel = forms::kAutoSize;
// A swatch: a flat bordered label showing its colour. Nothing enables it.
constexpr uint32_t kSwatch = forms::kBorder | forms::kDisabled | forms::kClickable;
// The one height every end label gives; its width follows its caption through kAutoSize.
constexpr int kEndLabelHeight = 195;

// A slider takes its range and first position from its settings field; its
// steps and ticks are the layout's own.
consteval SliderSpec FieldSlider(int index, SliderSpec steps) {
    // Runs only at compile time: the slider's min, max and first position come from the field of
    // control sldrate(index), and the layout keeps just its step sizes and tick spacing; for
    // FieldSlider(1, {1, 72, 20}) the steps stay 1 and 72 with a tick every 20, while the range is
    // whatever that field holds.
    const settings::FieldInfo& field = settings::FieldOf("sldrate", index);
    steps.min = field.min;
    steps.max = field.max;
    // The slider starts at the field's design-time value, the same value ShowsEveryField checks
    // for check boxes and the list.
    steps.value = field.designValue;
    return steps;
}

// A swatch starts with its settings field's design-time colour.
consteval uint32_t SwatchColor(std::string_view name) {
    // The named field's design-time value, read at compile time and cast to the unsigned colour a
    // label's backColor takes.
    return static_cast<uint32_t>(settings::DesignValueOf(name, -1));
}

// Slider and label arrays share a name and differ by index, and a slider's index is also the
// settings field FieldSlider reads, so renumbering a slider changes its range. Tab order comes
// from tabIndex, not from table order: 0 to 13 each appear once, with OK first at 0, and the
// image, labels and lines take none.
constexpr ControlSpec kSettingsControls[] = {
    // Top band: banner, credit, web addresses and the rule under them.
    {.name = "Image1",
     .kind = Kind::Image,
     .width = 5325,
     .height = 1680,
     .flags = forms::kBorder,
     .resourceId = IDB_BANNER},
    {.name = "Label4",
     .caption = L"Kivo Duvizu2 by the Kivo team",
     .top = 1680,
     .width = 4140,
     .height = 195,
     .flags = forms::kAutoSize,
     .foreColor = kNavy},
    {.name = "Label5",
     .index = 0,
     .caption = L"kivo.example",
     .top = 1920,
     .width = 1200,
     .height = 195,
     .flags = forms::kAutoSize,
     .foreColor = kRed},
    {.name = "Label5",
     .index = 1,
     .caption = L"kivo.example/comets",
     .left = 1560,
     .top = 1920,
     .width = 1755,
     .height = 195,
     .flags = forms::kAutoSize,
     .foreColor = kRed},
    {.name = "Line1",
     .kind = Kind::Line,
     .left = 0,
     .top = 2160,
     .line = {.x2 = 10320, .y2 = 2160}},

    // The grid: one vertical and three horizontal lines.
    {.name = "Line3",
     .kind = Kind::Line,
     .left = 2640,
     .top = 2160,
     .line = {.x2 = 2640, .y2 = 6960}},
    {.name = "Line6", .kind = Kind::Line, .left = 0, .top = 3480, .line = {.x2 = 5280, .y2 = 3480}},
    {.name = "Line5", .kind = Kind::Line, .left = 0, .top = 5160, .line = {.x2 = 5280, .y2 = 5160}},
    {.name = "Line2", .kind = Kind::Line, .left = 0, .top = 6960, .line = {.x2 = 5280, .y2 = 6960}},

    // Sliders, each with its heading and the labels under the ends of its track.
    {.name = "sldrate",
     .index = 0,
     .kind = Kind::Slider,
     .left = 0,
     .top = 2640,
     .width = 2415,
     .height = 555,
     .tabIndex = 1,
     .slider = FieldSlider(0, {.smallChange = 1, .largeChange = 5, .tickFrequency = 2})},
    // Wider than first designed (1560): the bold caption needs 106 of 104
    // pixels at 96 DPI. It stays inside its grid cell (the line at 2640).
    {.name = "Label1",
     .index = 0,
     .caption = L"Number of Dovuvo",
     .left = 120,
     .top = 2400,
     .width = 2400,
     .height = 195,
     .flags = kHeading},
    {.name = "Label2",
     .index = 0,
     .caption = L"Low",
     .left = 240,
     .top = 3240,
     .height = kEndLabelHeight,
     .flags = kEndLabel},
    {.name = "Label3",
     .index = 0,
     .caption = L"High",
     .left = 2040,
     .top = 3240,
     .height = kEndLabelHeight,
     .flags = kEndLabel},

    {.name = "sldrate",
     .index = 1,
     .kind = Kind::Slider,
     .left = 2760,
     .top = 2640,
     .width = 2295,
     .height = 555,
     .tabIndex = 4,
     .slider = FieldSlider(1, {.smallChange = 1, .largeChange = 72, .tickFrequency = 20})},
    {.name = "Label1",
     .index = 2,
     .caption = L"Leave Marks behind",
     .left = 2880,
     .top = 2280,
     .width = 2175,
     .height = 435,
     .flags = kHeading},
    {.name = "Label2",
     .index = 1,
     .caption = L"None",
     .left = 2880,
     .top = 3240,
     .height = kEndLabelHeight,
     .flags = kEndLabel},
    {.name = "Label3",
     .index = 1,
     .caption = L"Seconds",
     .left = 4320,
     .top = 3240,
     .height = kEndLabelHeight,
     .flags = kEndLabel},

    {.name = "sldrate",
     .index = 4,
     .kind = Kind::Slider,
     .left = 120,
     .top = 3840,
     .width = 2415,
     .height = 555,
     .tabIndex = 9,
     .slider = FieldSlider(4, {.smallChange = 1, .largeChange = 72, .tickFrequency = 1})},
    {.name = "Label1",
     .index = 5,
     .caption = L"Dozod Sizes",
     .left = 120,
     .top = 3600,
     .width = 2475,
     .height = 195,
     .flags = kHeading},
    {.name = "Label2",
     .index = 4,
     .caption = L"Small",
     .left = 240,
     .top = 4440,
     .height = kEndLabelHeight,
     .flags = kEndLabel},
    {.name = "Label3",
     .index = 4,
     .caption = L"Large",
     .left = 2160,
     .top = 4440,
     .height = kEndLabelHeight,
     .flags = kEndLabel},

    {.name = "sldrate",
     .index = 2,
     .kind = Kind::Slider,
     .left = 2880,
     .top = 4200,
     .width = 2175,
     .height = 555,
     .tabIndex = 5,
     .slider = FieldSlider(2, {.smallChange = 1, .largeChange = 6, .tickFrequency = 2})},
    {.name = "Label1",
     .index = 3,
     .caption = L"Fires After Impact",
     .left = 3000,
     .top = 3600,
     .width = 1920,
     .height = 435,
     .flags = kHeading},
    {.name = "Label2",
     .index = 2,
     .caption = L"None",
     .left = 2880,
     .top = 4800,
     .height = kEndLabelHeight,
     .flags = kEndLabel},
    {.name = "Label3",
     .index = 2,
     .caption = L"Seconds",
     .left = 4440,
     .top = 4800,
     .height = kEndLabelHeight,
     .flags = kEndLabel},

    {.name = "sldrate",
     .index = 3,
     .kind = Kind::Slider,
     .left = 120,
     .top = 5760,
     .width = 2415,
     .height = 555,
     .tabIndex = 7,
     .slider = FieldSlider(3, {.smallChange = 1, .largeChange = 3, .tickFrequency = 2})},
    {.name = "Label1",
     .index = 4,
     .caption = L"Dozod Speed",
     .left = 240,
     .top = 5280,
     .width = 1665,
     .height = 435,
     .flags = kHeading},
    {.name = "Label2",
     .index = 3,
     .caption = L"Slow",
     .left = 120,
     .top = 6360,
     .height = kEndLabelHeight,
     .flags = kEndLabel},
    {.name = "Label3",
     .index = 3,
     .caption = L"Fast",
     .left = 2160,
     .top = 6360,
     .height = kEndLabelHeight,
     .flags = kEndLabel},

    // Check boxes in the grid.
    {.name = "Check2",
     .index = 1,
     .kind = Kind::CheckBox,
     .caption = L"Same Size",
     .left = 1080,
     .top = 4800,
     .width = 1215,
     .height = 255,
     .tabIndex = 10},
    {.name = "Check2",
     .index = 0,
     .kind = Kind::CheckBox,
     .caption = L"Constant Speed ",
     .left = 1080,
     .top = 6600,
     .width = 1455,
     .height = 255,
     .tabIndex = 8},
    {.name = "Check3",
     .index = 0,
     .kind = Kind::CheckBox,
     .caption = L"Random Colors",
     .left = 2760,
     .top = 6360,
     .width = 1815,
     .height = 495,
     .tabIndex = 11},

    // Colour section: the two swatches and their headings.
    {.name = "Label1",
     .index = 1,
     .caption = L"Trail Color  (Disabled)",
     .left = 2640,
     .top = 5280,
     .width = 1410,
     .height = 435,
     .flags = kHeading | forms::kCentered},
    {.name = "Label6",
     .left = 3000,
     .top = 5760,
     .width = 495,
     .height = 375,
     .flags = kSwatch,
     .backColor = SwatchColor("Label6")},
    {.name = "Label1",
     .index = 6,
     .caption = L"Dozod Color  (Disabled)",
     .left = 3840,
     .top = 5280,
     .width = 1560,
     .height = 435,
     .flags = kHeading | forms::kCentered},
    {.name = "Label7",
     .left = 4440,
     .top = 5760,
     .width = 495,
     .height = 375,
     .flags = kSwatch,
     .backColor = SwatchColor("Label7")},

    // Bottom band.
    {.name = "Check4",
     .kind = Kind::CheckBox,
     .caption = L"Force Different Resolution",
     .left = 120,
     .top = 7080,
     .width = 2175,
     .height = 495,
     .tabIndex = 12},
    {.name = "Check1",
     .kind = Kind::CheckBox,
     .caption = L"Screen Shake",
     .left = 2640,
     .top = 7080,
     .width = 1335,
     .height = 495,
     .tabIndex = 6},
    {.name = "chksnd",
     .kind = Kind::CheckBox,
     .caption = L"Sound",
     .left = 4200,
     .top = 7080,
     .width = 975,
     .height = 495,
     .tabIndex = 2},
    {.name = "Combo1",
     .kind = Kind::ComboBox,
     .left = 120,
     .top = 7680,
     .width = 2175,
     .height = 315,
     .tabIndex = 13},
    {.name = "Command2",
     .kind = Kind::Button,
     .caption = L"Cancel",
     .left = 2520,
     .top = 7920,
     .width = 1215,
     .height = 495,
     .tabIndex = 3},
    {.name = "Command1",
     .kind = Kind::Button,
     .caption = L"OK",
     .left = 3960,
     .top = 7920,
     .width = 1215,
     .height = 495,
     .tabIndex = 0},
};

// Every settings field's control is here with a matching kind. Check boxes and
// the list start as the form layer makes them (clear, nothing chosen), which
// must be their fields' design-time values.
constexpr bool ShowsEveryField() {
    using settings::ControlKind;
    // For each settings field, scans the whole table for the control with that field's name and
    // index; when several match, the last one found is the one checked.
    for (const settings::FieldInfo& f : settings::kFields) {
        const ControlSpec* c = nullptr;
        for (const ControlSpec& spec : kSettingsControls) {
            // Matching is exact on both parts: Label5 index 0 and index 1 are different controls,
            // and a field whose index no control carries has no control.
            if (spec.name == f.control.name && spec.index == f.control.index) c = &spec;
        }
        // A field with no control fails the check, and with it the build.
        if (c == nullptr) return false;
        switch (f.control.kind) {
            case ControlKind::Slider:
                // Sliders need only the right kind, since their range and first position already
                // come from the field through FieldSlider.
                if (c->kind != Kind::Slider) return false;
                break;
            case ControlKind::CheckBox:
                // A check box field whose design value is not 0 fails, since nothing in the table
                // gives a check box a first state.
                if (c->kind != Kind::CheckBox || f.designValue != 0) return false;
                break;
            case ControlKind::Swatch:
                // A swatch must be a Label carrying kClickable; that flag is what tells a swatch
                // from the table's other labels.
                if (c->kind != Kind::Label || !(c->flags & forms::kClickable)) return false;
                break;
            case ControlKind::List:
                // A list field must design to -1, the value matching a combo box with nothing
                // chosen; Combo1 gives no items or choice here.
                if (c->kind != Kind::ComboBox || f.designValue != -1) return false;
                break;
        }
    }
    return true;
}
// Checked at compile time, so a table edit that leaves a field without a matching control, or with
// the wrong kind, does not build.
static_assert(ShowsEveryField());

}  // namespace

// The dialog's client area is 5295 x 8520 twips; the lowest controls, the OK and Cancel buttons,
// end at 7920 + 495 = 8415, inside it. IDI_KIVO gives the dialog its icon.
const forms::FormSpec kSettingsForm{
    .caption = L"Kivo Dovuvo",
    .style = forms::FormStyle::FixedDialog,
    .clientWidth = 5295,
    .clientHeight = 8520,
    .controls = kSettingsControls,
    .iconResourceId = IDI_KIVO,
};

}  // namespace kivo::layouts

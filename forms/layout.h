// Declarative window layouts: each control's name, kind, index within its
// control array, caption, place and size in twips, tab order and a few flags.
// Portable, so the layouts and the twips arithmetic are tested natively.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kivo::forms {

enum class Kind {
    Label,       // static text; with kClickable it reports clicks
    Button,      // push button
    CheckBox,    // three-state box; a user's click toggles clear/ticked only
    ComboBox,    // drop-down list with an edit field
    Slider,      // horizontal trackbar, ticks below
    Image,       // a picture stretched to the control
    PictureBox,  // an off-screen drawing surface (never shown)
    Line,        // a line drawn on the form, from (left, top) to its `line` end
    Timer,       // no window: calls the form back every `timer` interval
};

enum Flags : uint32_t {
    kNoFlags = 0,
    kBold = 1u << 0,  // bold 8.25 pt heading font
    kDisabled = 1u << 1,
    kHidden = 1u << 2,
    kBorder = 1u << 3,     // single flat border
    kCentered = 1u << 4,   // centred text
    kAutoSize = 1u << 5,   // a label sized to its text
    kClickable = 1u << 6,  // a label that reports clicks
};

// Colours are 0x00BBGGRR; kDefaultColor keeps the system's.
constexpr uint32_t kDefaultColor = 0xFFFFFFFFu;

// A slider's design-time settings: its range, thumb position, the steps of the
// arrow keys (small) and of Page Up/Down and track clicks (large), and the
// distance between tick marks.
struct SliderSpec {
    int min = 0, max = 10;
    int value = 0;
    int smallChange = 1, largeChange = 5;
    int tickFrequency = 1;
};

// A line's end point, in twips like its start (left, top).
struct LineSpec {
    int x2 = 0, y2 = 0;
};

// A timer's period in milliseconds; 0 never ticks.
struct TimerSpec {
    int intervalMs = 0;
};

struct ControlSpec {
    std::string_view name;
    int index = -1;  // index within a control array, -1 for a lone control
    Kind kind = Kind::Label;
    std::wstring_view caption;
    int left = 0, top = 0, width = 0, height = 0;  // twips
    int tabIndex = -1;                             // -1: takes no focus
    uint32_t flags = kNoFlags;
    uint32_t foreColor = kDefaultColor;
    uint32_t backColor = kDefaultColor;
    int resourceId = 0;   // Image: the bitmap resource it shows
    SliderSpec slider{};  // Slider only
    LineSpec line{};      // Line only
    TimerSpec timer{};    // Timer only
};

enum class FormStyle {
    Borderless,   // no frame, no caption bar
    FixedDialog,  // fixed frame, caption bar and close box only
};

struct FormSpec {
    std::wstring_view caption;
    FormStyle style = FormStyle::Borderless;
    int clientWidth = 0, clientHeight = 0;  // twips
    std::span<const ControlSpec> controls;
    int iconResourceId = 0;
};

constexpr int kTwipsPerInch = 1440;

// Twips to pixels at `dpi`, rounded to the nearest pixel (15 twips per pixel
// at 96 dpi).
constexpr int TwipsToPixels(int twips, int dpi) {
    const long long scaled = static_cast<long long>(twips) * dpi;
    return static_cast<int>(scaled >= 0 ? (scaled + kTwipsPerInch / 2) / kTwipsPerInch
                                        : -((-scaled + kTwipsPerInch / 2) / kTwipsPerInch));
}

// The control named name(index) in a layout, or nullptr.
const ControlSpec* FindControl(std::span<const ControlSpec> controls, std::string_view name,
                               int index = -1);

}  // namespace kivo::forms

// The one table of the settings: a row per member of the settings record, in
// file order. The file's fields (kFields), the dialog's apply steps, the
// design-time record and the hack's options are all derived from it, so a new
// setting is a member, its row, its control and the code that uses it.
// Portable and compile-time only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "settings/resolutions.h"

namespace kivo::settings {

// The values the dialog's controls hold, in the order the dialog applies them
// on load. The two colours are kept packed (0x00BBGGRR, red in the lowest
// byte) as a swatch holds them; the file stores each as three fields. Each
// member's control, range and design-time value are given once, in kSettings;
// the default member values are the design-time values, checked against it.
struct SettingsRecord {
    int32_t DozodCount = 1;
    int32_t TrailColor = 0x000080FF;
    int32_t MarksSeconds = 1;
    int32_t FireSeconds = 0;
    int16_t ScreenShake = 0;
    int16_t Sound = 0;
    int32_t DovuvOpeed = 1;
    int16_t ConstantSpeed = 0;
    int32_t DovuvOize = 1;
    int16_t SameSize = 0;
    int32_t DozodColor = 0x000080FF;
    int16_t RandomColors = 0;
    int16_t ForceResolution = 0;
    int16_t ResolutionIndex = -1;

    bool operator==(const SettingsRecord&) const = default;
};

// A SettingsRecord member of either width, usable at compile time.
struct MemberRef {
    int32_t SettingsRecord::*wide = nullptr;
    int16_t SettingsRecord::*narrow = nullptr;

    constexpr MemberRef() = default;
    constexpr MemberRef(int32_t SettingsRecord::*m) : wide(m) {}
    constexpr MemberRef(int16_t SettingsRecord::*m) : narrow(m) {}
    constexpr int32_t Get(const SettingsRecord& r) const { return wide ? r.*wide : r.*narrow; }
    // A 16-bit member keeps the low 16 bits, as a 16-bit store would.
    constexpr void Set(SettingsRecord& r, int32_t v) const {
        if (wide) {
            r.*wide = v;
        } else {
            r.*narrow = static_cast<int16_t>(v);
        }
    }
    constexpr bool operator==(const MemberRef&) const = default;
};

// The dialog's control that shows a setting: name(index), index -1 for a lone
// control.
enum class ControlKind {
    Slider,    // position
    CheckBox,  // state 0 clear, 1 ticked, 2 greyed
    Swatch,    // background colour, packed: three fields in the file
    List,      // index of the chosen entry, -1 for none
};
struct ControlRef {
    std::string_view name;
    int index;
    ControlKind kind;
};

// A colour as a swatch and the record hold it: red in the lowest byte.
constexpr int32_t PackedColour(int red, int green, int blue) {
    return red | green << 8 | blue << 16;
}

// What kivo-comets, the Linux hack, makes of a setting: a check box is a flag
// (-name, -no-name), a swatch a colour (-name "#rrggbb"), a slider or the list
// a whole number within the setting's range (-name N).
struct HackColumns {
    const char* option;   // without the dash: "count"
    const char* label;    // what xscreensaver's settings program and --help call it
    const char* help;     // one more line of --help on what it does
    int32_t hackDefault;  // the hack's own value, as the record holds it
    bool appliesOnLinux;  // false: accepted so that shared command lines work, no effect
    // A slider's ends as xscreensaver's settings program labels them.
    const char* lowLabel = nullptr;
    const char* highLabel = nullptr;
};

// One member of the record.
struct SettingInfo {
    // The file's field, or a colour's three (red, green, blue), in file order.
    std::array<const char*, 3> fieldNames;
    MemberRef member;
    ControlRef control;
    int32_t min, max;     // range written; for a colour each byte's. For sliders,
                          // check boxes and the list also the only values the
                          // control accepts on load
    int32_t designValue;  // the dialog's design-time value (a colour packed)
    HackColumns hack;
};

inline constexpr std::array kSettings = [] {
    using enum ControlKind;
    using R = SettingsRecord;
    // The list holds one entry per resolution.
    constexpr int32_t lastEntry = static_cast<int32_t>(kResolutions.size()) - 1;
    // The hack's defaults are livelier than the Windows first-run values (one
    // small comet, no fires): in a list beside two hundred other hacks it
    // should show what it does at once.
    // clang-format off
    return std::to_array<SettingInfo>({
        // file field(s), member, control, min, max, design value,
        //     {hack option, label, help, hack default, applies on Linux, slider end labels}
        {{"DozodCount"}, &R::DozodCount, {"sldrate", 0, Slider}, 1, 50, 1,
            {"count", "Number of comets", "comets in flight at most", 12, true, "Few", "Many"}},
        {{"TrailRed", "TrailGreen", "TrailBlue"}, &R::TrailColor, {"Label6", -1, Swatch}, 0, 255,
            PackedColour(255, 128, 0),
            {"trail-color", "Trail colour", "the comets' trails, unless colours are random",
             PackedColour(0xFF, 0xA0, 0x28), true}},
        {{"MarksSeconds"}, &R::MarksSeconds, {"sldrate", 1, Slider}, 0, 360, 1,
            {"marks", "Marks stay for (seconds)", "scorch marks fade out after this; 0: none", 60,
             true, "None", "Six minutes"}},
        {{"FireSeconds"}, &R::FireSeconds, {"sldrate", 2, Slider}, 0, 30, 0,
            {"fires", "Fires burn for (seconds)", "an impact burns this long; 0: no fires", 10,
             true, "None", "Thirty seconds"}},
        {{"ScreenShake"}, &R::ScreenShake, {"Check1", -1, CheckBox}, 0, 2, 0,
            {"shake", "Screen shake", "the picture jolts at each impact", 0, true}},
        {{"Sound"}, &R::Sound, {"chksnd", -1, CheckBox}, 0, 2, 0,
            {"sound", "Sound (Windows only)", "a bang at each impact", 0, false}},
        {{"DovuvOpeed"}, &R::DovuvOpeed, {"sldrate", 3, Slider}, 1, 10, 1,
            {"speed", "Comet speed", "how fast the comets fall", 5, true, "Slow", "Fast"}},
        {{"ConstantSpeed"}, &R::ConstantSpeed, {"Check2", 0, CheckBox}, 0, 2, 0,
            {"constant-speed", "Constant speed", "every comet falls at the same speed", 0, true}},
        {{"DovuvOize"}, &R::DovuvOize, {"sldrate", 4, Slider}, 1, 5, 1,
            {"size", "Comet sizes", "how large the comets are", 3, true, "Small", "Large"}},
        {{"SameSize"}, &R::SameSize, {"Check2", 1, CheckBox}, 0, 2, 0,
            {"same-size", "Same size", "every comet is the same size", 0, true}},
        {{"DozodRed", "DozodGreen", "DozodBlue"}, &R::DozodColor, {"Label7", -1, Swatch}, 0, 255,
            PackedColour(255, 128, 0),
            {"comet-color", "Comet colour", "the comets' heads, unless colours are random",
             PackedColour(0xFF, 0xDC, 0x78), true}},
        {{"RandomColors"}, &R::RandomColors, {"Check3", 0, CheckBox}, 0, 2, 0,
            {"random-colors", "Random colours", "each comet gets colours of its own", 1, true}},
        {{"ForceResolution"}, &R::ForceResolution, {"Check4", -1, CheckBox}, 0, 2, 0,
            {"force-resolution", "Force a resolution (Windows only)",
             "switches the display while the show runs", 0, false}},
        {{"ResolutionIndex"}, &R::ResolutionIndex, {"Combo1", -1, List}, -1, lastEntry, -1,
            {"resolution", "Resolution to force (Windows only)",
             "a position in the dialog's list; -1: none", -1, false}},
    });
    // clang-format on
}();
inline constexpr int kSettingCount = static_cast<int>(kSettings.size());

// ---------------------------------------------------------------------------
// The file's fields, derived: one per setting, three for a colour.

enum class FieldType { Int32, Int16, Double };
struct FieldInfo {
    const char* name = nullptr;  // e.g. "DozodCount"
    FieldType type{};            // type as written
    MemberRef member;            // what it fills; a colour's red, green and blue fill one member
    ControlRef control{};
    int32_t min = 0, max = 0;  // range written; for sliders, check boxes and the list
                               // also the only values the control accepts on load
                               // (colour components are not limited on load)
    int32_t designValue = 0;   // the dialog's design-time value (a colour's byte)
};

constexpr bool IsColour(const SettingInfo& s) { return s.control.kind == ControlKind::Swatch; }
constexpr int FieldCountOf(const SettingInfo& s) { return IsColour(s) ? 3 : 1; }

inline constexpr int kFieldCount = [] {
    int n = 0;
    for (const SettingInfo& s : kSettings) n += FieldCountOf(s);
    return n;
}();

// One row per field of the file, in file order. A colour is written as its red
// field (32-bit) and its green and blue (as doubles); every other field with
// its member's width.
inline constexpr std::array<FieldInfo, kFieldCount> kFields = [] {
    std::array<FieldInfo, kFieldCount> fields{};
    int i = 0;
    for (const SettingInfo& s : kSettings) {
        for (int k = 0; k < FieldCountOf(s); ++k, ++i) {
            FieldInfo& f = fields[i];
            f.name = s.fieldNames[k];
            f.type = IsColour(s)       ? (k == 0 ? FieldType::Int32 : FieldType::Double)
                     : s.member.narrow ? FieldType::Int16
                                       : FieldType::Int32;
            f.member = s.member;
            f.control = s.control;
            f.min = s.min;
            f.max = s.max;
            f.designValue = IsColour(s) ? (s.designValue >> (8 * k)) & 0xFF : s.designValue;
        }
    }
    return fields;
}();

// The dialog applies a loaded file in steps, one per setting in table order: a
// colour's three fields make one step, every other field is a step of its own.
struct ApplyStep {
    int firstField;  // row of kFields
    int fieldCount;  // 3 for a colour, otherwise 1
};

inline constexpr int kApplyStepCount = kSettingCount;
inline constexpr std::array<ApplyStep, kApplyStepCount> kApplySteps = [] {
    std::array<ApplyStep, kApplyStepCount> steps{};
    int field = 0;
    for (int s = 0; s < kSettingCount; ++s) {
        steps[s] = {field, FieldCountOf(kSettings[s])};
        field += steps[s].fieldCount;
    }
    return steps;
}();

// The table's design-time values as a record (colours packed).
inline constexpr SettingsRecord kDesignValues = [] {
    SettingsRecord r;
    for (const SettingInfo& s : kSettings) s.member.Set(r, s.designValue);
    return r;
}();

namespace detail {
// Not constexpr on purpose: a lookup that reaches it does not compile.
const FieldInfo& NoSuchField();
const SettingInfo& NoSuchSetting();
}  // namespace detail

// The row of `member`. Compile time only: a member that no row fills does not
// compile.
consteval const SettingInfo& SettingOf(MemberRef member) {
    for (const SettingInfo& s : kSettings) {
        if (s.member == member) return s;
    }
    return detail::NoSuchSetting();
}

// The first field that fills `member` (for a colour, its red field). Compile
// time only, likewise.
consteval const FieldInfo& FieldOf(MemberRef member) {
    for (const FieldInfo& f : kFields) {
        if (f.member == member) return f;
    }
    return detail::NoSuchField();
}

// The first field shown by the control name(index). Compile time only, likewise.
consteval const FieldInfo& FieldOf(std::string_view controlName, int controlIndex) {
    for (const FieldInfo& f : kFields) {
        if (f.control.name == controlName && f.control.index == controlIndex) return f;
    }
    return detail::NoSuchField();
}

// The design-time value of the control name(index) as the control holds it.
consteval int32_t DesignValueOf(std::string_view controlName, int controlIndex) {
    return FieldOf(controlName, controlIndex).member.Get(kDesignValues);
}

}  // namespace kivo::settings

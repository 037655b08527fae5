// The settings file (kSettingsFile in install_folder.h): one line of 18
// numbers shared by the settings dialog and the renderer. Portable: parses and
// writes bytes in memory only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/resolutions.h"

namespace kivo::settings {

// The values the dialog's controls hold, in the order the dialog applies them
// on load. The two colours are kept packed (0x00BBGGRR, red in the lowest
// byte) as a swatch holds them; the file stores each as three fields. Each
// member's control, range and design-time value are given once, in kFields;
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

// The dialog's control that shows a field: name(index), index -1 for a lone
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

// One row per field of the file, in file order.
enum class FieldType { Int32, Int16, Double };
struct FieldInfo {
    const char* name;  // e.g. "DozodCount"
    FieldType type;    // type as written
    MemberRef member;  // what it fills; a colour's red, green and blue fill one member
    ControlRef control;
    int32_t min, max;     // range written; for sliders, check boxes and the list
                          // also the only values the control accepts on load
                          // (colour components are not limited on load)
    int32_t designValue;  // the dialog's design-time value (a colour's byte)
};

constexpr int kFieldCount = 18;
inline constexpr std::array<FieldInfo, kFieldCount> kFields = [] {
    using enum FieldType;
    using enum ControlKind;
    using R = SettingsRecord;
    // The list holds one entry per resolution.
    constexpr int32_t lastEntry = static_cast<int32_t>(kResolutions.size()) - 1;
    return std::array<FieldInfo, kFieldCount>{{
        // name, type as written, member, control, min, max, design-time value
        {"DozodCount", Int32, &R::DozodCount, {"sldrate", 0, Slider}, 1, 50, 1},
        {"TrailRed", Int32, &R::TrailColor, {"Label6", -1, Swatch}, 0, 255, 255},
        {"TrailGreen", Double, &R::TrailColor, {"Label6", -1, Swatch}, 0, 255, 128},
        {"TrailBlue", Double, &R::TrailColor, {"Label6", -1, Swatch}, 0, 255, 0},
        {"MarksSeconds", Int32, &R::MarksSeconds, {"sldrate", 1, Slider}, 0, 360, 1},
        {"FireSeconds", Int32, &R::FireSeconds, {"sldrate", 2, Slider}, 0, 30, 0},
        {"ScreenShake", Int16, &R::ScreenShake, {"Check1", -1, CheckBox}, 0, 2, 0},
        {"Sound", Int16, &R::Sound, {"chksnd", -1, CheckBox}, 0, 2, 0},
        {"DovuvOpeed", Int32, &R::DovuvOpeed, {"sldrate", 3, Slider}, 1, 10, 1},
        {"ConstantSpeed", Int16, &R::ConstantSpeed, {"Check2", 0, CheckBox}, 0, 2, 0},
        {"DovuvOize", Int32, &R::DovuvOize, {"sldrate", 4, Slider}, 1, 5, 1},
        {"SameSize", Int16, &R::SameSize, {"Check2", 1, CheckBox}, 0, 2, 0},
        {"DozodRed", Int32, &R::DozodColor, {"Label7", -1, Swatch}, 0, 255, 255},
        {"DozodGreen", Double, &R::DozodColor, {"Label7", -1, Swatch}, 0, 255, 128},
        {"DozodBlue", Double, &R::DozodColor, {"Label7", -1, Swatch}, 0, 255, 0},
        {"RandomColors", Int16, &R::RandomColors, {"Check3", 0, CheckBox}, 0, 2, 0},
        {"ForceResolution", Int16, &R::ForceResolution, {"Check4", -1, CheckBox}, 0, 2, 0},
        {"ResolutionIndex", Int16, &R::ResolutionIndex, {"Combo1", -1, List}, -1, lastEntry, -1},
    }};
}();

// The dialog applies a loaded file in steps, one per member in table order: a
// colour's three fields make one step, every other field is a step of its own.
struct ApplyStep {
    int firstField;  // row of kFields
    int fieldCount;  // 3 for a colour, otherwise 1
};

namespace detail {
constexpr int CountSteps() {
    int steps = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        if (i == 0 || !(kFields[i].member == kFields[i - 1].member)) ++steps;
    }
    return steps;
}
// Not constexpr on purpose: a lookup that reaches it does not compile.
const FieldInfo& NoSuchField();
}  // namespace detail

inline constexpr int kApplyStepCount = detail::CountSteps();
inline constexpr std::array<ApplyStep, kApplyStepCount> kApplySteps = [] {
    std::array<ApplyStep, kApplyStepCount> steps{};
    int s = -1;
    for (int i = 0; i < kFieldCount; ++i) {
        if (i == 0 || !(kFields[i].member == kFields[i - 1].member)) steps[++s] = {i, 0};
        ++steps[s].fieldCount;
    }
    return steps;
}();

// The table's design-time values as a record (colours packed).
inline constexpr SettingsRecord kDesignValues = [] {
    SettingsRecord r;
    for (const ApplyStep& step : kApplySteps) {
        int32_t value = 0;
        for (int k = step.fieldCount; k-- > 0;) {
            value = value * 256 + kFields[step.firstField + k].designValue;
        }
        kFields[step.firstField].member.Set(r, value);
    }
    return r;
}();

// The first row that fills `member` (for a colour, its red field). Compile
// time only: a member that no row fills does not compile.
consteval const FieldInfo& FieldOf(MemberRef member) {
    for (const FieldInfo& f : kFields) {
        if (f.member == member) return f;
    }
    return detail::NoSuchField();
}

// The first row shown by the control name(index). Compile time only, likewise.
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

// The one line of the file: 18 fields, shortest decimal form, commas, CR LF.
// A colour's top byte is not stored.
std::string WriteSettings(const SettingsRecord& record);

enum class LoadStatus {
    Ok,            // all 18 fields read and every apply step taken
    TooFewFields,  // end of data before the 18th field: nothing applied
    BadField,      // a step failed: steps before it applied, it and later not
};

struct LoadResult {
    LoadStatus status = LoadStatus::Ok;
    // Values as the dialog shows them after its load: the file's values for
    // the steps before the failure, design-time values from there on.
    SettingsRecord record;
    int appliedSteps = 0;  // how many apply steps took the file's value
    // 0-based file field that failed, or -1 when Ok. TooFewFields: the first
    // missing field. A colour whose combined value is out of the 32-bit range:
    // its red field.
    int failedField = -1;
    std::string why;  // human-readable reason, empty when Ok
};

// Reads the fields and converts them exactly as the dialog does when it
// applies them, stopping at the first field that fails to convert or that
// its control would reject. Used by the dialog and by the renderer.
//
// What the reader accepts:
// - Fields are separated by a comma or a line end (CR, LF or CR LF), so the
//   record may span lines; spaces and tabs before a field are skipped.
// - An unquoted field runs to the next separator; spaces and tabs after it
//   are trimmed. It is a number if it reads as: optional sign, digits with an
//   optional "." and fraction (digits on at least one side), optional
//   exponent ("e" or "E", optional sign, digits). Anything else, including
//   blanks inside it, a decimal comma or hex, is text.
// - A field starting with a double quote is the text up to the next double
//   quote (which may lie on a later line, or be missing: then up to the end
//   of the data); anything after the closing quote up to the next separator
//   is skipped. "" is text, not an empty field.
// - A separator right after another (or at the start) is an empty field.
// - The 18th field may end at the end of the data without a separator. A
//   field counts only if something other than blanks was read for it: data
//   ending right after a separator, or in blanks, ends before that field.
// - Whatever follows the 18th field is ignored.
//
// Conversion: an empty field is 0; text converts like the number it reads as
// once its surrounding blanks are dropped, and otherwise fails. Numbers are
// taken exactly as written (decimal, no binary rounding) and rounded to an
// integer with halves going to the even neighbour; a colour is
// red + 256 * green + 65536 * blue computed exactly before that rounding.
// Exponents beyond +/-10^15 are not converted (the field fails).
// Cost is linear in the size of the data.
LoadResult ReadSettings(std::string_view bytes);

// What the reader gets of a file that goes on past the bytes read of it
// (`head`): everything up to and including the last comma or line end, so no
// field is cut in two. A file whose first 18 fields end in `head`, each with
// its separator, so reads as it would whole; one whose 18th field does not
// has too few fields, never a value from a field cut short.
std::string_view WholeFieldsOf(std::string_view head);

// The most of the file that any program reads. A real settings file is 46
// bytes and its reader needs only the first 18 fields; any user may write
// this file, so its size decides nothing about the memory or time a read
// takes.
constexpr size_t kSettingsReadBytes = 4096;

// The one reading rule of every program: given the first bytes of the file
// (up to kSettingsReadBytes + 1 of them; more are cut), what the reader gets.
// A file of at most kSettingsReadBytes is read whole; of a longer one, the
// whole fields within its first kSettingsReadBytes (WholeFieldsOf).
std::string_view KeptSettingsBytes(std::string_view firstBytes);

}  // namespace kivo::settings

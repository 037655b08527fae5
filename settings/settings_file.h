// The settings file "dovuvo.dat": one line of 18 numbers shared by the settings
// dialog and the renderer. Portable: parses and writes bytes in memory only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kivo::settings {

// The values the dialog's controls hold, in the order the dialog applies them
// on load. The two colours are kept packed (0x00BBGGRR, red in the lowest
// byte) as a swatch holds them; the file stores each as three fields.
// The default member values are the dialog's design-time values; they are
// checked at compile time against kFields.
struct SettingsRecord {
    int32_t DozodCount = 1;           // sldrate(0), 1..50
    int32_t TrailColor = 0x000080FF;  // Label6 background
    int32_t MarksSeconds = 1;         // sldrate(1), 0..360
    int32_t FireSeconds = 0;          // sldrate(2), 0..30
    int16_t ScreenShake = 0;          // Check1, 0..2
    int16_t Sound = 0;                // chksnd, 0..2
    int32_t DovuvOpeed = 1;           // sldrate(3), 1..10
    int16_t ConstantSpeed = 0;        // Check2(0), 0..2
    int32_t DovuvOize = 1;            // sldrate(4), 1..5
    int16_t SameSize = 0;             // Check2(1), 0..2
    int32_t DozodColor = 0x000080FF;  // Label7 background
    int16_t RandomColors = 0;         // Check3(0), 0..2
    int16_t ForceResolution = 0;      // Check4, 0..2
    int16_t ResolutionIndex = -1;     // Combo1, -1..4 (-1: nothing chosen)

    bool operator==(const SettingsRecord&) const = default;
};

// The 14 steps in which the dialog applies a loaded record to its controls.
enum class ApplyStep : int {
    DozodCount,
    TrailColor,
    MarksSeconds,
    FireSeconds,
    ScreenShake,
    Sound,
    DovuvOpeed,
    ConstantSpeed,
    DovuvOize,
    SameSize,
    DozodColor,
    RandomColors,
    ForceResolution,
    ResolutionIndex,
};
constexpr int kApplyStepCount = 14;

// One row per field of the file, in file order.
enum class FieldType { Int32, Int16, Double };
struct FieldInfo {
    const char* name;     // e.g. "DozodCount"
    FieldType type;       // type as written
    int32_t min, max;     // range written; for sliders, check boxes and the list
                          // also the only values the control accepts on load
                          // (colour components are not limited on load)
    int32_t designValue;  // the dialog's design-time value (a colour's byte)
    ApplyStep step;       // which apply step consumes it
};
constexpr int kFieldCount = 18;
extern const std::array<FieldInfo, kFieldCount> kFields;

// The one line of the file: 18 fields, shortest decimal form, commas, CR LF.
// A colour's top byte is not stored.
std::string WriteSettings(const SettingsRecord& record);

enum class LoadStatus {
    Ok,            // all 18 fields read and all 14 steps applied
    TooFewFields,  // end of data before the 18th field: nothing applied
    BadField,      // a step failed: steps before it applied, it and later not
};

struct LoadResult {
    LoadStatus status = LoadStatus::Ok;
    // Values as the dialog shows them after its load: the file's values for
    // the steps before the failure, design-time values from there on.
    SettingsRecord record;
    int appliedSteps = 0;  // how many apply steps took the file's value (0..14)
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

}  // namespace kivo::settings

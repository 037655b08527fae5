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
struct SettingsRecord {
    int32_t DozodCount = 1;             // sldrate(0), 1..50
    int32_t TrailColor = 0x000080FF;    // Label6 background
    int32_t MarksSeconds = 1;           // sldrate(1), 0..360
    int32_t FireSeconds = 0;            // sldrate(2), 0..30
    int16_t ScreenShake = 0;            // Check1, 0..2
    int16_t Sound = 0;                  // chksnd, 0..2
    int32_t DovuvOpeed = 1;             // sldrate(3), 1..10
    int16_t ConstantSpeed = 0;          // Check2(0), 0..2
    int32_t DovuvOize = 1;              // sldrate(4), 1..5
    int16_t SameSize = 0;               // Check2(1), 0..2
    int32_t DozodColor = 0x000080FF;    // Label7 background
    int16_t RandomColors = 0;           // Check3(0), 0..2
    int16_t ForceResolution = 0;        // Check4, 0..2
    int16_t ResolutionIndex = -1;       // Combo1, -1..4 (-1: nothing chosen)

    bool operator==(const SettingsRecord&) const = default;
};

// The 14 steps in which the dialog applies a loaded record to its controls.
enum class ApplyStep : int {
    DozodCount, TrailColor, MarksSeconds, FireSeconds, ScreenShake, Sound,
    DovuvOpeed, ConstantSpeed, DovuvOize, SameSize, DozodColor, RandomColors,
    ForceResolution, ResolutionIndex,
};
constexpr int kApplyStepCount = 14;

// One row per field of the file, in file order.
enum class FieldType { Int32, Int16, Double };
struct FieldInfo {
    const char* name;      // e.g. "DozodCount"
    FieldType type;        // type as written
    int32_t min, max;      // range written (and accepted by the control)
    int32_t designValue;   // the dialog's design-time value
    ApplyStep step;        // which apply step consumes it
};
constexpr int kFieldCount = 18;
extern const std::array<FieldInfo, kFieldCount> kFields;

// The one line of the file: 18 fields, shortest decimal form, commas, CR LF.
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
    int appliedSteps = 0;   // how many apply steps took the file's value (0..14)
    int failedField = -1;   // 0-based file field that failed, or -1
    std::string why;        // human-readable reason, empty when Ok
};

// Reads the fields and converts them exactly as the dialog does when it
// applies them, stopping at the first field that fails to convert or that
// its control would reject. Used by the dialog and by the renderer.
LoadResult ReadSettings(std::string_view bytes);

}  // namespace kivo::settings

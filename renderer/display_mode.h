// The choice behind "Force Different Resolution": which display size the
// settings ask for, and what becomes of the request given what the display
// answers. Portable; renderer/win32/display_mode_win32 asks the real display.
#pragma once

#include <optional>

namespace kivo::renderer {

struct DisplaySize {
    int width = 0, height = 0;  // pixels
    bool operator==(const DisplaySize&) const = default;
};

// What became of a requested switch.
enum class ModeSwitch {
    NotAsked,    // ForceResolution clear, or no entry chosen
    AlreadySet,  // the display already runs at that size
    Changed,     // switched; the caller puts the mode back
    Skipped,     // the display cannot do it (its test or the switch failed)
};
// The outcome's name in the renderer's diagnostic file.
const char* ModeSwitchName(ModeSwitch s);

// The size the settings ask for: ForceResolution set (ticked or greyed) and a
// list entry chosen. Nothing otherwise, also for an index past the list.
std::optional<DisplaySize> RequestedSize(int forceResolution, int resolutionIndex);

// The questions the choice puts to the display, in this order and only as far
// as it needs the answers.
class DisplayModes {
public:
    // The running mode's size, or nothing when it cannot be read.
    virtual std::optional<DisplaySize> CurrentSize() = 0;
    // Whether the display would take `size`; changes nothing.
    virtual bool Test(DisplaySize size) = 0;
    // Switches to `size` for the show; true when it did.
    virtual bool Switch(DisplaySize size) = 0;

protected:
    ~DisplayModes() = default;
};

// Asks the display for the size the settings want. The display is not
// switched when it already runs at that size (depth and rate are not
// compared, and a size that cannot be read counts as different), nor when it
// fails a test of the size.
ModeSwitch ApplyModeSettings(int forceResolution, int resolutionIndex, DisplayModes& display);

}  // namespace kivo::renderer

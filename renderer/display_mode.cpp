// The display-mode choice, apart from the calls that carry it out.
#include "renderer/display_mode.h"

#include "settings/resolutions.h"

namespace kivo::renderer {

// Returns fixed lowercase names, and "?" for a value outside the four listed.
const char* ModeSwitchName(ModeSwitch s) {
    switch (s) {
        case ModeSwitch::NotAsked:
            return "not_asked";
        case ModeSwitch::AlreadySet:
            return "already_set";
        case ModeSwitch::Changed:
            return "changed";
        case ModeSwitch::Skipped:
            return "skipped";
    }
    return "?";
}

// Any nonzero forceResolution counts as asked; an index outside the table, such as -1 or kCount,
// gives no size rather than a read past the end.
std::optional<DisplaySize> RequestedSize(int forceResolution, int resolutionIndex) {
    constexpr int kCount = static_cast<int>(settings::kResolutions.size());
    if (forceResolution == 0 || resolutionIndex < 0 || resolutionIndex >= kCount) {
        return std::nullopt;
    }
    const settings::Resolution& r = settings::kResolutions[static_cast<size_t>(resolutionIndex)];
    return DisplaySize{r.width, r.height};
}

// A size that is already current is neither tested nor switched to. A size that fails Test is
// never passed to Switch, and a failed Switch also reports Skipped.
ModeSwitch ApplyModeSettings(int forceResolution, int resolutionIndex, DisplayModes& display) {
    const std::optional<DisplaySize> want = RequestedSize(forceResolution, resolutionIndex);
    if (!want) return ModeSwitch::NotAsked;
    if (display.CurrentSize() == want) return ModeSwitch::AlreadySet;
    if (!display.Test(*want)) return ModeSwitch::Skipped;
    return display.Switch(*want) ? ModeSwitch::Changed : ModeSwitch::Skipped;
}

}  // namespace kivo::renderer

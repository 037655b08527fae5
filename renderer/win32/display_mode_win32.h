// The display mode the settings may ask for ("Force Different Resolution"),
// switched for the length of the show and always put back. Which mode, and
// whether to switch at all, is decided in renderer/display_mode.h.
#pragma once

#include <string>

#include "renderer/display_mode.h"

namespace kivo::renderer {

// Switches the primary display with CDS_FULLSCREEN (a temporary mode, never
// written to the registry) and restores it on destruction. Restore may also
// be called earlier; it acts once. A crash handler restores it too, so even a
// crash does not leave the user's desktop at the show's resolution.
class DisplayModeScope {
public:
    DisplayModeScope() = default;
    ~DisplayModeScope();
    DisplayModeScope(const DisplayModeScope&) = delete;
    DisplayModeScope& operator=(const DisplayModeScope&) = delete;

    // forceResolution and resolutionIndex as the settings hold them.
    ModeSwitch Apply(int forceResolution, int resolutionIndex);
    void Restore();

    ModeSwitch result() const { return result_; }
    bool restored() const { return restored_; }
    // Why a switch was skipped or a restore failed; empty otherwise.
    const std::string& detail() const { return detail_; }

private:
    ModeSwitch result_ = ModeSwitch::NotAsked;
    bool restored_ = false;
    std::string detail_;
};

}  // namespace kivo::renderer

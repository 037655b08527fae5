// The display mode the settings may ask for ("Force Different Resolution"),
// switched for the length of the show and always put back.
#pragma once

#include <string>

namespace kivo::renderer {

struct Resolution {
    int width, height;
};
// The entries of the dialog's resolution list, by ResolutionIndex.
inline constexpr Resolution kResolutions[] = {
    {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
inline constexpr int kResolutionCount = 5;

// What became of a requested switch.
enum class ModeSwitch {
    NotAsked,    // ForceResolution clear, or no entry chosen
    AlreadySet,  // the display already runs at that size
    Changed,     // switched; put back when the scope ends
    Skipped,     // the display cannot do it (CDS_TEST or the switch failed)
};
const char* ModeSwitchName(ModeSwitch s);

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

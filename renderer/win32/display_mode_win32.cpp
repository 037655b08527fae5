// Display-mode switching with ChangeDisplaySettingsExW; the choice is
// renderer/display_mode.h's.
#include "renderer/win32/display_mode_win32.h"

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

namespace kivo::renderer {
namespace {

// Set while a switched mode is in force, for the crash handler.
std::atomic<bool> g_modeChanged{false};
// The filter that was in place before Switch installed RestoreModeOnCrash; it is put back after a
// failed switch or a restore.
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;

// exchange(false) both tests and clears the flag, so the registry mode is restored at most once;
// the exception then goes on to any previous filter.
LONG WINAPI RestoreModeOnCrash(EXCEPTION_POINTERS* info) {
    if (g_modeChanged.exchange(false)) {
        ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
    }
    return g_previousFilter ? g_previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

// Maps ChangeDisplaySettingsExW's result codes to text for detail_; an unknown code is shown as
// its number.
std::string DispChangeText(LONG code) {
    switch (code) {
        case DISP_CHANGE_BADMODE:
            return "the display does not support this mode";
        case DISP_CHANGE_FAILED:
            return "the display driver failed the mode";
        case DISP_CHANGE_RESTART:
            return "the mode needs a restart";
        case DISP_CHANGE_BADPARAM:
        case DISP_CHANGE_BADFLAGS:
            return "the mode request was rejected";
        case DISP_CHANGE_NOTUPDATED:
            return "the settings could not be written";
        case DISP_CHANGE_BADDUALVIEW:
            return "the system is DualView capable";
        default:
            return "ChangeDisplaySettingsEx returned " + std::to_string(code);
    }
}

// The display's answers to the choice's questions, and the switch itself.
class SystemDisplayModes final : public DisplayModes {
public:
    // detail_ refers to the scope's own detail string, which Apply passes in and which outlives
    // this object, made fresh in each Apply.
    explicit SystemDisplayModes(std::string& detail) : detail_(detail) {}

    std::optional<DisplaySize> CurrentSize() override {
        DEVMODEW current{};
        current.dmSize = sizeof(current);
        // nullptr asks about the primary display; a failed query means no current size.
        if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &current)) return std::nullopt;
        return DisplaySize{static_cast<int>(current.dmPelsWidth),
                           static_cast<int>(current.dmPelsHeight)};
    }

    bool Test(DisplaySize want) override {
        DEVMODEW mode = ModeOf(want);
        // CDS_TEST asks whether the mode would work without switching to it.
        const LONG r = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr);
        if (r == DISP_CHANGE_SUCCESSFUL) return true;
        detail_ = "test of " + SizeText(want) + ": " + DispChangeText(r);
        return false;
    }

    bool Switch(DisplaySize want) override {
        DEVMODEW mode = ModeOf(want);
        // Arm the crash handler before the switch, so no moment is left uncovered.
        g_modeChanged = true;
        // The flag and filter are set before the switch call, so a crash during or right after it
        // still restores the mode.
        g_previousFilter = SetUnhandledExceptionFilter(RestoreModeOnCrash);
        const LONG r = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr);
        if (r == DISP_CHANGE_SUCCESSFUL) return true;
        // On failure the arming is undone in reverse, and the previous filter goes back.
        g_modeChanged = false;
        SetUnhandledExceptionFilter(g_previousFilter);
        detail_ = "switch to " + SizeText(want) + ": " + DispChangeText(r);
        return false;
    }

private:
    static DEVMODEW ModeOf(DisplaySize size) {
        DEVMODEW mode{};
        mode.dmSize = sizeof(mode);
        mode.dmPelsWidth = static_cast<DWORD>(size.width);
        mode.dmPelsHeight = static_cast<DWORD>(size.height);
        // Only width and height are marked valid, so the request names no colour depth or refresh
        // rate.
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        return mode;
    }
    static std::string SizeText(DisplaySize size) {
        return std::to_string(size.width) + "x" + std::to_string(size.height);
    }

    std::string& detail_;
};

}  // namespace

// Leaving the scope puts the display mode back if Apply changed it.
DisplayModeScope::~DisplayModeScope() { Restore(); }

ModeSwitch DisplayModeScope::Apply(int forceResolution, int resolutionIndex) {
    // Only the first call asks the display; later calls return the stored result.
    if (result_ != ModeSwitch::NotAsked) return result_;  // once per scope
    SystemDisplayModes display(detail_);
    return result_ = ApplyModeSettings(forceResolution, resolutionIndex, display);
}

void DisplayModeScope::Restore() {
    // Runs only after a successful switch and until one restore succeeds; a failed restore leaves
    // restored_ false, so the destructor tries again.
    if (result_ != ModeSwitch::Changed || restored_) return;
    // Cleared first, so the crash handler does not try a second reset while this one runs.
    g_modeChanged = false;
    // nullptr: back to the mode in the registry, which CDS_FULLSCREEN never touched.
    const LONG r = ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
    SetUnhandledExceptionFilter(g_previousFilter);
    restored_ = r == DISP_CHANGE_SUCCESSFUL;
    if (!restored_) detail_ = "restore: " + DispChangeText(r);
}

}  // namespace kivo::renderer

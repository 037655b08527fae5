// Display-mode switching with ChangeDisplaySettingsExW.
#include "renderer/win32/display_mode_win32.h"

#include <windows.h>

#include <atomic>

namespace kivo::renderer {
namespace {

// Set while a switched mode is in force, for the crash handler.
std::atomic<bool> g_modeChanged{false};
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;

LONG WINAPI RestoreModeOnCrash(EXCEPTION_POINTERS* info) {
    if (g_modeChanged.exchange(false)) {
        ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
    }
    return g_previousFilter ? g_previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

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

}  // namespace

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

DisplayModeScope::~DisplayModeScope() { Restore(); }

ModeSwitch DisplayModeScope::Apply(int forceResolution, int resolutionIndex) {
    if (result_ != ModeSwitch::NotAsked) return result_;  // once per scope
    if (forceResolution == 0 || resolutionIndex < 0 || resolutionIndex >= kResolutionCount) {
        return result_;
    }
    const Resolution want = kResolutions[resolutionIndex];

    DEVMODEW current{};
    current.dmSize = sizeof(current);
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &current) &&
        static_cast<int>(current.dmPelsWidth) == want.width &&
        static_cast<int>(current.dmPelsHeight) == want.height) {
        return result_ = ModeSwitch::AlreadySet;
    }

    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = static_cast<DWORD>(want.width);
    mode.dmPelsHeight = static_cast<DWORD>(want.height);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    LONG r = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr);
    if (r != DISP_CHANGE_SUCCESSFUL) {
        detail_ = "test of " + std::to_string(want.width) + "x" + std::to_string(want.height) +
                  ": " + DispChangeText(r);
        return result_ = ModeSwitch::Skipped;
    }
    // Arm the crash handler before the switch, so no moment is left uncovered.
    g_modeChanged = true;
    g_previousFilter = SetUnhandledExceptionFilter(RestoreModeOnCrash);
    r = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr);
    if (r != DISP_CHANGE_SUCCESSFUL) {
        g_modeChanged = false;
        SetUnhandledExceptionFilter(g_previousFilter);
        detail_ = "switch to " + std::to_string(want.width) + "x" + std::to_string(want.height) +
                  ": " + DispChangeText(r);
        return result_ = ModeSwitch::Skipped;
    }
    return result_ = ModeSwitch::Changed;
}

void DisplayModeScope::Restore() {
    if (result_ != ModeSwitch::Changed || restored_) return;
    g_modeChanged = false;
    // nullptr: back to the mode in the registry, which CDS_FULLSCREEN never touched.
    const LONG r = ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
    SetUnhandledExceptionFilter(g_previousFilter);
    restored_ = r == DISP_CHANGE_SUCCESSFUL;
    if (!restored_) detail_ = "restore: " + DispChangeText(r);
}

}  // namespace kivo::renderer

// Program-wide state set by the start-up procedure, and the registry lookup
// of the install directory.
#pragma once

#include <windows.h>

#include <string>

namespace kivo::app {

struct ProgramState {
    POINT cursorBuffer{0, 0};  // GetCursorPos fills it; the cursor watch reuses it
    LONG startCursorX = 0;     // taken once at start-up, never changed
    LONG startCursorY = 0;
    std::wstring installDir;  // exactly the registry value; empty when missing
};

// The one instance, written by Main before any window exists.
ProgramState& Program();

constexpr wchar_t kInstallKey[] = L"Software\\kivocom";
constexpr wchar_t kInstallValue[] = L"Install_Dir";

// A REG_SZ value's text without its terminating NUL; the empty text when the
// key or value is missing, unreadable, empty or of another type.
std::wstring ReadRegistryString(HKEY root, const std::wstring& subKey,
                                const std::wstring& valueName);

// HKLM\Software\kivocom "Install_Dir".
std::wstring ReadInstallDir();

// Publishes the start cursor position as window properties
// ("KivoStartCursorX", "KivoStartCursorY") so tests can read what the
// program recorded without changing what it does.
void PublishProgramState(HWND hwnd);

}  // namespace kivo::app

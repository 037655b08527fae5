// Reading the registry: the install directory the installer records.
// Apart from the rest of the leaf, so that only a program that reads the
// registry links advapi32.
#pragma once

#include <windows.h>

#include <string>

namespace kivo::win32 {

constexpr wchar_t kInstallKey[] = L"Software\\kivocom";
constexpr wchar_t kInstallValue[] = L"Install_Dir";

// A REG_SZ value's text without its terminating NUL; the empty text when the
// key or value is missing, unreadable, empty or of another type.
std::wstring ReadRegistryString(HKEY root, const std::wstring& subKey,
                                const std::wstring& valueName);

// HKLM\Software\kivocom "Install_Dir", exactly as stored; empty when missing.
std::wstring ReadInstallDir();

}  // namespace kivo::win32

// Whether the install directory read from the registry is one the program
// can use: shared by every mode that reads or writes files there.
#pragma once

#include <string_view>

namespace kivo::app {

// Not empty and not only blanks. Anything else would put "BG.BMP",
// "Kivocom.exe" and "dovuvo.dat" at the root of the current drive, so it
// counts as "not installed".
bool IsUsableInstallDir(std::wstring_view installDir);

}  // namespace kivo::app

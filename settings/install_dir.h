// Whether the install directory read from the registry is one the program
// can use: shared by every mode that reads or writes files there.
#pragma once

#include <string_view>

namespace kivo::settings {

// Not empty and not only blanks. Anything else would put the install
// folder's files (install_folder.h) at the root of the current drive, so it
// counts as "not installed".
inline bool IsUsableInstallDir(std::wstring_view installDir) {
    return installDir.find_first_not_of(L" \t") != std::wstring_view::npos;
}

}  // namespace kivo::settings

/*
 * Decides whether the install directory text holds anything besides spaces and tabs.
 */
#include "app/install_dir.h"

namespace kivo::app {

bool IsUsableInstallDir(std::wstring_view installDir) {
    return installDir.find_first_not_of(L" \t") != std::wstring_view::npos;
}

}  // namespace kivo::app

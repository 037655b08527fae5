// The install folder's contract, shared by the launcher, the renderer and the
// installer: the names of the files in it, how a file's path is made from the
// folder, the size of the desktop snapshot the launcher leaves there for the
// renderer, and what a program says when there is no folder. Portable: no
// Windows headers. installer/CMakeLists.txt reads each file name from here
// for makensis, as the one literal L"..." on the line that declares it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo::settings {

// The renderer, started by the launcher for each session.
inline constexpr std::wstring_view kRendererFile = L"Kivocom.exe";
// The desktop snapshot: written by the launcher each session, read and then
// deleted by the renderer.
inline constexpr std::wstring_view kSnapshotFile = L"BG.BMP";
// The settings file: written by the dialog, read by the dialog and the renderer.
inline constexpr std::wstring_view kSettingsFile = L"dovuvo.dat";

// folder + "\" + name, the folder exactly as given, for every file alike: a
// trailing separator on it gives a doubled one, which the system takes as
// one, and an empty folder gives the root of the current drive.
inline std::wstring InstallFilePath(std::wstring_view folder, std::wstring_view name) {
    std::wstring path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    path += L'\\';
    path.append(name);
    return path;
}
inline std::wstring RendererPath(std::wstring_view folder) {
    return InstallFilePath(folder, kRendererFile);
}
inline std::wstring SnapshotPath(std::wstring_view folder) {
    return InstallFilePath(folder, kSnapshotFile);
}
inline std::wstring SettingsFilePath(std::wstring_view folder) {
    return InstallFilePath(folder, kSettingsFile);
}

// The snapshot is the primary screen plus this many pixels to the right and
// below: the screen sits at its top-left corner and the margin stays black.
// The renderer refuses a picture larger than that.
inline constexpr int kSnapshotMargin = 10;

struct PictureSize {
    int width = 0;
    int height = 0;
};
// The snapshot's size for a primary screen of this size; nullopt for a screen
// that has no pixels (a failed metrics call) or one too large to add the
// margin to.
inline std::optional<PictureSize> SnapshotSize(int screenWidth, int screenHeight) {
    constexpr int kLargest = 0x7fffffff - kSnapshotMargin;
    if (screenWidth <= 0 || screenHeight <= 0 || screenWidth > kLargest ||
        screenHeight > kLargest) {
        return std::nullopt;
    }
    return PictureSize{screenWidth + kSnapshotMargin, screenHeight + kSnapshotMargin};
}

// What the launcher and the dialog say when the registry names no usable
// install folder (see install_dir.h).
inline std::wstring NotInstalledMessage() {
    return L"Kivo Duvizu2 is not installed: the value \"Install_Dir\" of the registry key "
           L"HKEY_LOCAL_MACHINE\\Software\\kivocom, which names the install folder, is missing "
           L"or empty, so there is no folder to keep the desktop snapshot \"" +
           std::wstring(kSnapshotFile) + L"\" or the settings \"" + std::wstring(kSettingsFile) +
           L"\" in, or to start the renderer \"" + std::wstring(kRendererFile) +
           L"\" from. Install the screen saver again.";
}

}  // namespace kivo::settings

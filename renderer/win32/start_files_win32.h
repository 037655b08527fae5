// The files the renderer starts from, beside its own program file: the
// desktop snapshot (read, then deleted) and the settings file, named in
// settings/install_folder.h. Each load says what became of it, for the
// diagnostic file.
#pragma once

#include <string>

#include "image/image.h"
#include "settings/settings_file.h"

namespace kivo::renderer {

// The folder of this program's own file: where the screen saver leaves the
// snapshot and the dialog keeps the settings file, whatever the working
// directory is. Empty when the system does not tell; the install folder's
// path join then looks for both at the root of the current drive.
std::wstring ProgramDir();

enum class BackgroundStatus {
    Ok,          // "ok": the picture was read
    Missing,     // "missing": no such file (or folder)
    Unreadable,  // "unreadable": it could not be opened or read whole
    Invalid,     // "invalid": not a picture we take
    TooLarge,    // "too_large": larger than the snapshot of this screen; left unread
    NotOurs,     // "not_ours": another user's file, or one whose owner is unknown; left alone
};
const char* BackgroundStatusName(BackgroundStatus status);

struct BackgroundLoad {
    image::Image picture;  // empty unless Ok
    BackgroundStatus status = BackgroundStatus::Missing;
    std::string detail;  // what went wrong, or the picture's size
    bool deleted = false;
};

// Reads the desktop snapshot at `path`, taken of a primary screen of
// screenWidth x screenHeight, and deletes it: a picture of someone's desktop
// should not stay in a shared folder. Only a file of this process's own user
// is read or deleted; any other is left to its owner. Its headers and size
// are checked before its pixels are read (renderer/background_rules.h). A
// file of ours that could be opened is deleted, whatever it holds.
BackgroundLoad LoadAndDeleteBackground(const std::wstring& path, int screenWidth, int screenHeight);

enum class SettingsStatus {
    Ok,            // "ok"
    Missing,       // "missing": no file, or no folder
    Unreadable,    // "unreadable": it could not be opened or read
    TooFewFields,  // "too_few_fields": the file ends before its 18th field
    BadField,      // "bad_field": a field the reader could not take, and those after it
};
const char* SettingsStatusName(SettingsStatus status);

struct SettingsLoad {
    settings::SettingsRecord record;  // what the dialog would show
    SettingsStatus status = SettingsStatus::Missing;
    std::string detail;
};

// Reads the settings file from `dir`. A file that cannot be read leaves the
// design-time values, as the dialog shows them.
SettingsLoad LoadSettings(const std::wstring& dir);

}  // namespace kivo::renderer

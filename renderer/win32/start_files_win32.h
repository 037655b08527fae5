// The files the renderer starts from, beside its own program file: the
// desktop snapshot "BG.BMP" (read, then deleted) and the settings
// "dovuvo.dat". Each load says what became of it, for the diagnostic file.
#pragma once

#include <string>

#include "image/image.h"
#include "settings/settings_file.h"

namespace kivo::renderer {

// The folder of this program's own file: where the screen saver leaves
// "BG.BMP" and the dialog keeps "dovuvo.dat", whatever the working directory
// is. Empty when the system does not tell.
std::wstring ProgramDir();

enum class BackgroundStatus {
    Ok,          // "ok": the picture was read
    Missing,     // "missing": no such file (or folder)
    Unreadable,  // "unreadable": it could not be opened or read whole
    Invalid,     // "invalid": read, but not a picture we take (or far too large)
};
const char* BackgroundStatusName(BackgroundStatus status);

struct BackgroundLoad {
    image::Image picture;  // empty unless Ok
    BackgroundStatus status = BackgroundStatus::Missing;
    std::string detail;  // what went wrong, or the picture's size
    bool deleted = false;
};

// Reads the desktop snapshot at `path` and deletes it: a picture of someone's
// desktop should not stay readable in a shared folder. Any file that could be
// opened is deleted, readable or not.
BackgroundLoad LoadAndDeleteBackground(const std::wstring& path);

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

// Reads "dovuvo.dat" from `dir`. A file that cannot be read leaves the
// design-time values, as the dialog shows them.
SettingsLoad LoadSettings(const std::wstring& dir);

}  // namespace kivo::renderer

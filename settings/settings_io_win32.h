// Reading and saving "dovuvo.dat" on disk. A save never leaves a half-written
// file: the new line goes to a temporary file beside it that then replaces the
// old file in one step.
#pragma once

#include <cstdint>
#include <string>

#include "settings/settings_file.h"

namespace kivo::settings {

// installDir + "/dovuvo.dat", joined as-is: an empty directory gives the root
// of the current drive, and a trailing backslash is kept.
std::wstring SettingsFilePath(const std::wstring& installDir);

enum class ReadFileStatus {
    Ok,          // bytes hold the file, or its whole fields within the limit
    OpenFailed,  // missing, a directory, locked, no access...: error says which
    ReadFailed,  // opened, but reading failed part-way
};

struct ReadFileResult {
    ReadFileStatus status = ReadFileStatus::Ok;
    uint32_t error = 0;    // GetLastError() of the failing call, 0 when Ok
    std::string bytes;     // the file's content when Ok, empty otherwise
    std::wstring message;  // what went wrong, for a user; empty when Ok
};

// Reads the file as KeptSettingsBytes says, and nothing past it. Other programs may read, write or
// delete it meanwhile (all sharing allowed); the handle is always released before returning.
ReadFileResult ReadSettingsFile(const std::wstring& path);

struct SaveResult {
    bool ok = false;
    uint32_t error = 0;    // Win32 error code of the failing step, 0 when ok
    std::wstring path;     // the settings file that was to be written
    std::wstring message;  // names the file, the step and the system's text
};

// Writes WriteSettings(record) to a new temporary file in the same directory,
// flushes it to disk and moves it over `path`. On failure the old file is
// untouched and the temporary file is gone. A read-only settings file is not
// replaced (ERROR_ACCESS_DENIED), as Windows itself would refuse it.
SaveResult SaveSettingsFile(const std::wstring& path, const SettingsRecord& record);

// The system's text for a Win32 error code as the settings messages quote it:
// without the trailing line end; "Unknown error" when the system has none.
std::wstring Win32ErrorText(uint32_t error);

}  // namespace kivo::settings

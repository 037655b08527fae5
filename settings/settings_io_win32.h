// Reading and saving the settings file on disk (its path:
// SettingsFilePath in install_folder.h). A save never leaves a half-written
// file: the new line goes to a temporary file beside it that then replaces the
// old file in one step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/install_folder.h"
#include "settings/settings_file.h"

namespace kivo::settings {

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
// replaced (ERROR_ACCESS_DENIED), as Windows itself would refuse it; a folder
// in its place is no read-only file, and the replace fails on it.
SaveResult SaveSettingsFile(const std::wstring& path, const SettingsRecord& record);

// The fallback the messages quote when the system has no text for an error.
inline constexpr std::wstring_view kUnknownError = L"Unknown error";

}  // namespace kivo::settings

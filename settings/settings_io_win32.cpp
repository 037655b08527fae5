// Win32 file I/O for the settings file: a shared read and a replace-in-one-step
// save.
#include "settings/settings_io_win32.h"

#include <windows.h>

#include <string_view>
#include <utility>

#include "win32/error_text_win32.h"
#include "win32/handles_win32.h"
#include "win32/read_file_win32.h"
#include "win32/replace_file_win32.h"

namespace kivo::settings {
namespace {

using win32::FileHandle;

// "<headline> "<path>". <step>: <system text> (error N)"
std::wstring Describe(const wchar_t* headline, const std::wstring& path, const wchar_t* step,
                      DWORD error) {
    return std::wstring(headline) + L" \"" + path + L"\". " + step + L": " +
           win32::ErrorText(error, kUnknownError) + L" (error " + std::to_wstring(error) + L")";
}
constexpr const wchar_t* kCannotRead = L"Could not read the settings file";
constexpr const wchar_t* kCannotSave = L"Could not save the settings to";

// What the report says of each step of the replace.
const wchar_t* SaveStepText(win32::ReplaceStep step) {
    switch (step) {
        case win32::ReplaceStep::ReadOnly:
            return L"The file is read-only";
        case win32::ReplaceStep::Create:
            return L"Creating a new file in its folder failed";
        case win32::ReplaceStep::Write:
            return L"Writing the new file failed";
        case win32::ReplaceStep::Flush:
            return L"Flushing the new file to disk failed";
        case win32::ReplaceStep::Close:
            return L"Closing the new file failed";
        case win32::ReplaceStep::Replace:
        case win32::ReplaceStep::None:
            break;
    }
    return L"Replacing the old file failed";
}

}  // namespace

ReadFileResult ReadSettingsFile(const std::wstring& path) {
    ReadFileResult result;
    auto fail = [&](ReadFileStatus status, DWORD error, const wchar_t* step) {
        result.status = status;
        result.error = error;
        result.bytes.clear();
        result.message = Describe(kCannotRead, path, step, error);
        return std::move(result);
    };
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return fail(ReadFileStatus::OpenFailed, GetLastError(), L"Opening it failed");
    }
    // To the end or one byte past what is kept, whatever size the file
    // claims (a writer may be busy): that byte tells whether it goes on.
    char buffer[kSettingsReadBytes + 1];
    const win32::ReadResult read = win32::ReadUpTo(file.get(), buffer, sizeof buffer);
    if (!read.ok()) return fail(ReadFileStatus::ReadFailed, read.error, L"Reading it failed");
    result.bytes = KeptSettingsBytes(std::string_view(buffer, read.bytes));
    return result;
}

SaveResult SaveSettingsFile(const std::wstring& path, const SettingsRecord& record) {
    SaveResult result;
    result.path = path;
    auto fail = [&](DWORD error, const wchar_t* step) {
        result.ok = false;
        result.error = error;
        result.message = Describe(kCannotSave, path, step, error);
        return result;
    };

    const std::string line = WriteSettings(record);
    // The settings are the user's choices: on disk before the old file goes,
    // and a file the user made read-only stays as it is.
    const win32::ReplaceResult replaced = win32::ReplaceFileWith(
        path, line.data(), line.size(), {.durable = true, .keepReadOnly = true});
    if (!replaced.ok()) return fail(replaced.error, SaveStepText(replaced.failed));
    result.ok = true;
    return result;
}

}  // namespace kivo::settings

#include "renderer/win32/start_files_win32.h"

#include <windows.h>

#include <algorithm>

#include "image/bmp.h"
#include "renderer/background_rules.h"
#include "renderer/win32/diagnostics_win32.h"
#include "renderer/win32/file_owner_win32.h"
#include "settings/settings_io_win32.h"
#include "win32/handles_win32.h"
#include "win32/read_file_win32.h"

namespace kivo::renderer {
namespace {

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::wstring ProgramDir() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);  // truncated: try a larger buffer
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

const char* BackgroundStatusName(BackgroundStatus status) {
    switch (status) {
        case BackgroundStatus::Ok:
            return "ok";
        case BackgroundStatus::Missing:
            return "missing";
        case BackgroundStatus::Unreadable:
            return "unreadable";
        case BackgroundStatus::Invalid:
            return "invalid";
        case BackgroundStatus::TooLarge:
            return "too_large";
        case BackgroundStatus::NotOurs:
            return "not_ours";
    }
    return "invalid";
}

const char* SettingsStatusName(SettingsStatus status) {
    switch (status) {
        case SettingsStatus::Ok:
            return "ok";
        case SettingsStatus::Missing:
            return "missing";
        case SettingsStatus::Unreadable:
            return "unreadable";
        case SettingsStatus::TooFewFields:
            return "too_few_fields";
        case SettingsStatus::BadField:
            return "bad_field";
    }
    return "unreadable";
}

BackgroundLoad LoadAndDeleteBackground(const std::wstring& path, int screenWidth,
                                       int screenHeight) {
    BackgroundLoad result;
    // DELETE: our snapshot is deleted through this handle, so that a file
    // another user put in its place meanwhile is never the one deleted.
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_DELETE;
    win32::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | DELETE, kShare, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file &&
        (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_SHARING_VIOLATION)) {
        // A file we may read but not delete (or that another program holds
        // open against deleting) is still read; it stays.
        file.reset(CreateFileW(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    }
    if (!file) {
        const DWORD error = GetLastError();
        result.status = IsMissing(error) ? BackgroundStatus::Missing : BackgroundStatus::Unreadable;
        result.detail = ErrorDetail(error);
        return result;
    }
    const OwnerCheck owner = CheckOwner(file.get());
    if (owner.ownership != Ownership::Ours) {
        result.status = BackgroundStatus::NotOurs;
        result.detail = owner.detail;
        return result;
    }
    // Ours: it goes once the handle closes, read or not. Best effort: a
    // read-only file, or one opened without DELETE, stays, and the show goes
    // on regardless.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    result.deleted = SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                                sizeof(disposition)) != 0;

    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        result.status = BackgroundStatus::Unreadable;
        result.detail = ErrorDetail(GetLastError());
        return result;
    }
    const uint64_t fileBytes = static_cast<uint64_t>(size.QuadPart);
    // The headers first: a file that is not a snapshot of this screen is
    // refused before any of its pixels are read or given memory.
    uint8_t head[image::kBmpHeaderPeekBytes];
    // A failed read stops short, and the short count is what tells.
    const size_t headBytes = win32::ReadUpTo(file.get(), head, sizeof(head)).bytes;
    if (headBytes < std::min<uint64_t>(fileBytes, sizeof(head))) {
        result.status = BackgroundStatus::Unreadable;
        result.detail =
            "read " + std::to_string(headBytes) + " of " + std::to_string(fileBytes) + " bytes";
        return result;
    }
    const image::BmpHeader header = image::ReadBmpHeader(head, headBytes, fileBytes);
    if (!header.ok()) {
        result.status = BackgroundStatus::Invalid;
        result.detail = header.error;
        return result;
    }
    const std::string refusal = RefuseBackground(header, fileBytes, screenWidth, screenHeight);
    if (!refusal.empty()) {
        result.status = BackgroundStatus::TooLarge;
        result.detail = refusal;
        return result;
    }

    std::string bytes(static_cast<size_t>(fileBytes), '\0');
    std::copy(head, head + headBytes, bytes.begin());
    const size_t got =
        headBytes +
        win32::ReadUpTo(file.get(), bytes.data() + headBytes, bytes.size() - headBytes).bytes;
    file.reset();
    if (got < bytes.size()) {
        result.status = BackgroundStatus::Unreadable;
        result.detail =
            "read " + std::to_string(got) + " of " + std::to_string(bytes.size()) + " bytes";
        return result;
    }
    image::BmpReadResult bmp = image::ReadBmp(bytes);
    // Let the file's bytes go before the show copies the picture, so that
    // the three are never held at once.
    bytes = std::string();
    if (!bmp.ok()) {
        result.status = BackgroundStatus::Invalid;
        result.detail = bmp.error;
        return result;
    }
    result.picture = std::move(bmp.image);
    result.status = BackgroundStatus::Ok;
    result.detail =
        std::to_string(result.picture.width()) + "x" + std::to_string(result.picture.height());
    return result;
}

SettingsLoad LoadSettings(const std::wstring& dir) {
    SettingsLoad result;
    const settings::ReadFileResult file =
        settings::ReadSettingsFile(settings::SettingsFilePath(dir));
    if (file.status != settings::ReadFileStatus::Ok) {
        const bool missing =
            file.status == settings::ReadFileStatus::OpenFailed && IsMissing(file.error);
        result.status = missing ? SettingsStatus::Missing : SettingsStatus::Unreadable;
        result.detail = Utf8(file.message);
        return result;  // design-time values, as the dialog shows them
    }
    const settings::LoadResult loaded = settings::ReadSettings(file.bytes);
    result.record = loaded.record;
    switch (loaded.status) {
        case settings::LoadStatus::Ok:
            result.status = SettingsStatus::Ok;
            break;
        case settings::LoadStatus::TooFewFields:
            result.status = SettingsStatus::TooFewFields;
            break;
        case settings::LoadStatus::BadField:
            result.status = SettingsStatus::BadField;
            break;
    }
    result.detail = loaded.why;
    return result;
}

}  // namespace kivo::renderer

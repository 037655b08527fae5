#include "renderer/win32/start_files_win32.h"

#include <windows.h>

#include <algorithm>

#include "image/bmp.h"
#include "renderer/win32/diagnostics_win32.h"
#include "settings/settings_io_win32.h"
#include "win32/handles_win32.h"

namespace kivo::renderer {
namespace {

// A snapshot larger than this is not a screen (16384 x 16384 x 4 bytes + headers).
constexpr LONGLONG kMaxBackgroundBytes = 16384LL * 16384LL * 4 + 4096;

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

BackgroundLoad LoadAndDeleteBackground(const std::wstring& path) {
    BackgroundLoad result;
    win32::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        result.status = IsMissing(error) ? BackgroundStatus::Missing : BackgroundStatus::Unreadable;
        result.detail = ErrorDetail(error);
        return result;
    }
    // Set when reading failed; the file is deleted all the same.
    bool failed = false;
    std::string bytes;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        failed = true;
        result.status = BackgroundStatus::Unreadable;
        result.detail = ErrorDetail(GetLastError());
    } else if (size.QuadPart > kMaxBackgroundBytes) {
        failed = true;
        result.status = BackgroundStatus::Invalid;
        result.detail = "file of " + std::to_string(size.QuadPart) + " bytes is too large";
    } else {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        size_t got = 0;
        while (got < bytes.size()) {
            DWORD chunk = 0;
            const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - got, 1u << 24));
            if (!ReadFile(file.get(), bytes.data() + got, want, &chunk, nullptr) || chunk == 0) {
                break;
            }
            got += chunk;
        }
        if (got < bytes.size()) {
            failed = true;
            result.status = BackgroundStatus::Unreadable;
            result.detail =
                "read " + std::to_string(got) + " of " + std::to_string(bytes.size()) + " bytes";
            bytes.clear();
        }
    }
    file.reset();
    // Deleting is best effort: a read-only file or folder keeps it, and the
    // show goes on regardless.
    result.deleted = DeleteFileW(path.c_str()) != 0;
    if (failed) return result;

    image::BmpReadResult bmp = image::ReadBmp(bytes);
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

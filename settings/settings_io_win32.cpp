// Win32 file I/O for the settings file: a shared read and a replace-in-one-step
// save.
#include "settings/settings_io_win32.h"

#include <windows.h>

#include <atomic>
#include <cwchar>
#include <utility>

namespace kivo::settings {
namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return h_; }
    // Closing a file we wrote can report a delayed write error: keep it.
    bool Close() {
        if (!Valid()) return true;
        const BOOL ok = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok != 0;
    }

private:
    HANDLE h_;
};

// "<headline> "<path>". <step>: <system text> (error N)"
std::wstring Describe(const wchar_t* headline, const std::wstring& path, const wchar_t* step,
                      DWORD error) {
    return std::wstring(headline) + L" \"" + path + L"\". " + step + L": " + Win32ErrorText(error) +
           L" (error " + std::to_wstring(error) + L")";
}
constexpr const wchar_t* kCannotRead = L"Could not read the settings file";
constexpr const wchar_t* kCannotSave = L"Could not save the settings to";

// A name beside `path` that no other save, in this process or another, uses.
std::wstring TempNameFor(const std::wstring& path, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    wchar_t suffix[64];
    std::swprintf(suffix, 64, L".~%lx-%x-%x.tmp", GetCurrentProcessId(), counter++, attempt);
    return path + suffix;
}

}  // namespace

std::wstring SettingsFilePath(const std::wstring& installDir) {
    return installDir + L"/dovuvo.dat";
}

std::wstring Win32ErrorText(uint32_t error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length != 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    if (text.empty()) text = L"Unknown error";
    return text;
}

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
    if (!file.Valid()) {
        return fail(ReadFileStatus::OpenFailed, GetLastError(), L"Opening it failed");
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size)) {
        return fail(ReadFileStatus::ReadFailed, GetLastError(), L"Reading it failed");
    }
    if (static_cast<uint64_t>(size.QuadPart) > kMaxSettingsFileBytes) {
        return fail(ReadFileStatus::TooLarge, ERROR_FILE_TOO_LARGE, L"It is larger than 64 MB");
    }
    // Read to the end rather than trusting the size: a writer may be busy.
    result.bytes.reserve(static_cast<size_t>(size.QuadPart));
    char chunk[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr)) {
            return fail(ReadFileStatus::ReadFailed, GetLastError(), L"Reading it failed");
        }
        if (got == 0) break;
        if (result.bytes.size() + got > kMaxSettingsFileBytes) {
            return fail(ReadFileStatus::TooLarge, ERROR_FILE_TOO_LARGE, L"It is larger than 64 MB");
        }
        result.bytes.append(chunk, got);
    }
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

    // MoveFileEx would replace a read-only file under Wine, though Windows
    // refuses; refuse everywhere so the user's protection holds.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return fail(ERROR_ACCESS_DENIED, L"The file is read-only");
    }

    const std::string line = WriteSettings(record);
    std::wstring temp;
    HANDLE created = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temp = TempNameFor(path, attempt);
        created = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) break;
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    if (created == INVALID_HANDLE_VALUE) {
        return fail(error, L"Creating a new file in its folder failed");
    }

    FileHandle file(created);
    auto discard = [&](DWORD why, const wchar_t* what) {
        file.Close();
        DeleteFileW(temp.c_str());  // best effort: the error that matters is `why`
        return fail(why, what);
    };
    DWORD written = 0;
    if (!WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
        return discard(GetLastError(), L"Writing the new file failed");
    }
    if (written != line.size()) {
        return discard(ERROR_DISK_FULL, L"Writing the new file failed");
    }
    if (!FlushFileBuffers(file.Get())) {
        return discard(GetLastError(), L"Flushing the new file to disk failed");
    }
    if (!file.Close()) {
        return discard(GetLastError(), L"Closing the new file failed");
    }
    if (!MoveFileExW(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return discard(GetLastError(), L"Replacing the old file failed");
    }
    result.ok = true;
    return result;
}

}  // namespace kivo::settings

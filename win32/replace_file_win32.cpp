#include "win32/replace_file_win32.h"

#include <atomic>
#include <cstdint>
#include <cwchar>

#include "win32/handles_win32.h"

namespace kivo::win32 {
namespace {

// Names taken by other files are skipped; a folder this crowded with our
// leftovers gives up rather than loop.
constexpr unsigned kNameAttempts = 100;

bool WriteAll(HANDLE file, const uint8_t* data, size_t size) {
    // Pieces well below 4 GB; one piece for any real file of ours.
    constexpr size_t kPiece = size_t{64} << 20;
    while (size > 0) {
        const DWORD ask = static_cast<DWORD>(size < kPiece ? size : kPiece);
        DWORD done = 0;
        if (!WriteFile(file, data, ask, &done, nullptr)) return false;
        if (done == 0) {
            // Success without progress: the disk takes no more.
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

}  // namespace

std::wstring TemporaryNameBeside(const std::wstring& path, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    wchar_t suffix[64];
    std::swprintf(suffix, 64, L".~%lx-%x-%x.tmp", GetCurrentProcessId(), counter++, attempt);
    return path + suffix;
}

ReplaceResult ReplaceFileWith(const std::wstring& path, const void* data, size_t size,
                              const ReplaceOptions& options) {
    ReplaceResult result;
    auto fail = [&](ReplaceStep step, DWORD error) {
        result.failed = step;
        result.error = error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
        return result;
    };

    if (options.keepReadOnly) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
            !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return fail(ReplaceStep::ReadOnly, ERROR_ACCESS_DENIED);
        }
    }

    std::wstring temp;
    FileHandle file;
    DWORD error = ERROR_SUCCESS;
    for (unsigned attempt = 0; attempt < kNameAttempts && !file; ++attempt) {
        temp = TemporaryNameBeside(path, attempt);
        file.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, options.security, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file) {
            error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
        }
    }
    if (!file) return fail(ReplaceStep::Create, error);

    // From here on the new file exists: every failure removes it.
    auto discard = [&](ReplaceStep step, DWORD why) {
        file.Close();
        DeleteFileW(temp.c_str());  // best effort: the error that matters is `why`
        return fail(step, why);
    };
    if (!WriteAll(file.get(), static_cast<const uint8_t*>(data), size)) {
        return discard(ReplaceStep::Write, GetLastError());
    }
    if (options.durable && !FlushFileBuffers(file.get())) {
        return discard(ReplaceStep::Flush, GetLastError());
    }
    if (!file.Close()) return discard(ReplaceStep::Close, GetLastError());
    const DWORD moveFlags =
        MOVEFILE_REPLACE_EXISTING | (options.durable ? MOVEFILE_WRITE_THROUGH : 0);
    if (!MoveFileExW(temp.c_str(), path.c_str(), moveFlags)) {
        return discard(ReplaceStep::Replace, GetLastError());
    }
    return result;
}

}  // namespace kivo::win32

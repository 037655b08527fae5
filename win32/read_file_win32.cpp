#include "win32/read_file_win32.h"

#include <cstdint>

namespace kivo::win32 {

ReadResult ReadUpTo(HANDLE file, void* data, size_t size) {
    // Pieces well below 4 GB, so one DWORD counts each.
    constexpr size_t kPiece = size_t{16} << 20;
    auto* at = static_cast<uint8_t*>(data);
    ReadResult result;
    while (result.bytes < size) {
        const size_t left = size - result.bytes;
        const DWORD want = static_cast<DWORD>(left < kPiece ? left : kPiece);
        DWORD got = 0;
        if (!ReadFile(file, at + result.bytes, want, &got, nullptr)) {
            result.error = GetLastError();
            if (result.error == ERROR_SUCCESS) result.error = ERROR_READ_FAULT;
            break;
        }
        if (got == 0) break;  // the end of the file
        result.bytes += got;
    }
    return result;
}

}  // namespace kivo::win32

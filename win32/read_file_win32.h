// Reading a known number of bytes from an open file, bounded: no more than
// the caller asked for, whatever size the file claims.
#pragma once

#include <windows.h>

#include <cstddef>

namespace kivo::win32 {

struct ReadResult {
    size_t bytes = 0;  // how many came
    DWORD error = 0;   // the failing ReadFile's error; 0 when the read reached `size` or the end
    bool ok() const { return error == 0; }
};

// Reads from the file's current position into `data` until `size` bytes have
// come or the file ends, in pieces that ReadFile takes whole. A failed piece
// ends the read; what came before it stays in `data`.
ReadResult ReadUpTo(HANDLE file, void* data, size_t size);

}  // namespace kivo::win32

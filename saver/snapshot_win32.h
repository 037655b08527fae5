// The desktop snapshot: the copy of the screen into Picture1's persistent
// bitmap, and its safe save as a 24-bit bitmap file.
#pragma once

#include <windows.h>

#include <string>

#include "image/pixel_buffer.h"
#include "win32/dib_section_win32.h"

namespace kivo::saver {

// Picture1's persistent bitmap: a 32-bit DIB section, whose pixels our code
// reads directly. Copying the screen into 32 bits and packing to 24 ourselves
// is several times faster than a 24-bit copy under Wine.
using PersistentBitmap = win32::DibSection;

// The picture's pixels; empty until it has been created.
image::ConstPixelBuffer PixelsOf(const PersistentBitmap& picture);

// Copies the primary screen 1:1 into the top-left corner of `picture`.
// A failed copy is not an error: the picture then keeps what it held.
void CopyScreenInto(const PersistentBitmap& picture, int screenWidth, int screenHeight);

struct SaveOutcome {
    bool ok = false;
    DWORD error = 0;        // the Win32 error when !ok
    bool readOnly = false;  // the target itself is read-only
    double encodeMs = 0;
    double writeMs = 0;
};

// Writes `pixels` as a 24-bit bottom-up BMP to `path`, replacing it whole or
// not at all (a temporary file beside it, then one move): on any failure
// `path` keeps its old content, or stays absent, and nothing else is left. A
// read-only `path` is refused before anything is written. The file gets the
// snapshot's own access list (win32/access_rules.h).
SaveOutcome SaveSnapshot(const std::wstring& path, image::ConstPixelBuffer pixels);

}  // namespace kivo::saver

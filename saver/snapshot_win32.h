// The desktop snapshot: Picture1's persistent bitmap, the copy of the screen
// into it, and its safe save as a 24-bit bitmap file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "image/pixel_buffer.h"

namespace kivo::saver {

// A 32-bit top-down DIB section selected into a memory DC of its own: a
// drawing surface whose pixels our code can read directly. Copying the screen
// into 32 bits and packing to 24 ourselves is several times faster than a
// 24-bit copy under Wine.
class PersistentBitmap {
public:
    PersistentBitmap() = default;
    ~PersistentBitmap();
    PersistentBitmap(const PersistentBitmap&) = delete;
    PersistentBitmap& operator=(const PersistentBitmap&) = delete;

    // Replaces the picture by a black width x height one. False (and no
    // picture) when the system has no memory or GDI objects left for it.
    bool Resize(int width, int height);

    HDC dc() const { return dc_; }
    // Empty (no pixels) until Resize succeeds. Call GdiFlush before reading
    // what GDI drew.
    image::ConstPixelBuffer pixels() const;

private:
    void Release();

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    uint32_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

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

// Writes `pixels` as a 24-bit bottom-up BMP to `path`, replacing it. The file
// is written whole to `tempPath` first and then renamed over `path`, so on any
// failure `path` keeps its old content (or stays absent) and the temporary
// file is removed. A read-only `path` is refused before anything is written.
SaveOutcome SaveSnapshot(const std::wstring& path, const std::wstring& tempPath,
                         image::ConstPixelBuffer pixels);

}  // namespace kivo::saver

// The desktop snapshot: the copy of the screen into Picture1's persistent
// bitmap, and its safe save as a 24-bit bitmap file.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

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

// The bytes of the snapshot's file, allocated and every page of them touched
// on a thread of its own. Started before the screen copy, it pays the first
// touch of some 1,500 fresh pages (1920 x 1080) while the copy waits for the
// display, instead of in the encoding after it.
class FileImage {
public:
    FileImage() = default;
    ~FileImage();
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;

    // Starts preparing `size` bytes, dropping any earlier ones.
    void Prepare(size_t size);
    // Waits for the preparation; the bytes, or nullptr when there are none
    // (never prepared, or no memory for them). They stay ours.
    uint8_t* Bytes();
    size_t size() const { return size_; }

private:
    void Finish();

    size_t size_ = 0;
    std::unique_ptr<uint8_t[]> bytes_;
    std::thread worker_;
};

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
// snapshot's own access list (win32/access_rules.h). It is encoded into
// `image` when that was prepared for its size, else into bytes of its own.
SaveOutcome SaveSnapshot(const std::wstring& path, image::ConstPixelBuffer pixels,
                         FileImage& image);

}  // namespace kivo::saver

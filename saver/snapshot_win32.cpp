#include "saver/snapshot_win32.h"

#include <sddl.h>

#include <memory>
#include <new>
#include <system_error>

#include "image/bmp.h"
#include "saver/timings_win32.h"
#include "win32/access_rules.h"
#include "win32/handles_win32.h"
#include "win32/replace_file_win32.h"

namespace kivo::saver {
namespace {

SaveOutcome Failed(DWORD error, bool readOnly = false) {
    SaveOutcome out;
    out.error = error ? error : ERROR_GEN_FAILURE;
    out.readOnly = readOnly;
    return out;
}

// Allocates `size` bytes and writes one byte in each page, so the system
// gives them their pages now; nullptr when there is no memory for them.
std::unique_ptr<uint8_t[]> TouchedBytes(size_t size) {
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (!bytes) return bytes;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize ? system.dwPageSize : 4096;
    for (size_t i = 0; i < size; i += page) bytes[i] = 0;
    bytes[size - 1] = 0;
    return bytes;
}

}  // namespace

FileImage::~FileImage() { Finish(); }

void FileImage::Finish() {
    if (worker_.joinable()) worker_.join();
}

void FileImage::Prepare(size_t size) {
    Finish();
    bytes_.reset();
    size_ = size;
    if (size == 0) return;
    try {
        worker_ = std::thread([this, size] { bytes_ = TouchedBytes(size); });
    } catch (const std::system_error&) {
        bytes_ = TouchedBytes(size);  // no thread to spare: here, then
    }
}

uint8_t* FileImage::Bytes() {
    Finish();
    return bytes_.get();
}

image::ConstPixelBuffer PixelsOf(const PersistentBitmap& picture) {
    return {picture.bits(), picture.width(), picture.height(), picture.width()};
}

void CopyScreenInto(const PersistentBitmap& picture, int screenWidth, int screenHeight) {
    if (!picture.dc()) return;
    win32::WindowDC screen(nullptr);
    if (screen.get()) {
        BitBlt(picture.dc(), 0, 0, screenWidth, screenHeight, screen.get(), 0, 0, SRCCOPY);
    }
    GdiFlush();  // the pixels are read directly next
}

SaveOutcome SaveSnapshot(const std::wstring& path, image::ConstPixelBuffer pixels,
                         FileImage& image) {
    double start = NowMs();
    const size_t size = image::Bmp24FileSize(pixels.width, pixels.height);
    if (size == 0 || pixels.pixels == nullptr) return Failed(ERROR_NOT_ENOUGH_MEMORY);
    uint8_t* bytes = image.size() == size ? image.Bytes() : nullptr;
    std::unique_ptr<uint8_t[]> own;
    if (!bytes) {
        // Not zero-filled: the encoder writes every byte, padding included.
        own.reset(new (std::nothrow) uint8_t[size]);
        if (!own) return Failed(ERROR_NOT_ENOUGH_MEMORY);
        bytes = own.get();
    }
    image::EncodeBmp24To(pixels, bytes);
    SaveOutcome out;
    out.encodeMs = NowMs() - start;

    start = NowMs();
    // The snapshot's own access list, given as the file is made, so that no
    // other user can read it at any moment; the move keeps it. The temporary
    // name is new (CREATE_NEW): a file another user made in advance under a
    // name we try is skipped and left as it is. Users may delete the new file
    // before the move and put one of theirs under its name; the move then
    // puts theirs in place, which the renderer leaves alone as not ours, just
    // as it would one they put there after the move.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            access::kSnapshotSddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        return Failed(GetLastError());
    }
    const win32::LocalPtr<void> ownedDescriptor(descriptor);
    SECURITY_ATTRIBUTES security{sizeof(security), descriptor, FALSE};
    // A snapshot is taken afresh each session: no flush to disk needed. A
    // read-only snapshot file is the user's decision to keep it: refused
    // before anything is written, as a plain overwrite would be.
    const win32::ReplaceResult replaced =
        win32::ReplaceFileWith(path, bytes, size, {.security = &security, .keepReadOnly = true});
    if (!replaced.ok()) {
        return Failed(replaced.error, replaced.failed == win32::ReplaceStep::ReadOnly);
    }
    out.writeMs = NowMs() - start;
    out.ok = true;
    return out;
}

}  // namespace kivo::saver

#include "saver/snapshot_win32.h"

#include <memory>
#include <new>

#include "forms/handles_win32.h"
#include "image/bmp.h"
#include "saver/timings_win32.h"

namespace kivo::saver {

PersistentBitmap::~PersistentBitmap() { Release(); }

void PersistentBitmap::Release() {
    if (dc_ && oldBitmap_) SelectObject(dc_, oldBitmap_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    oldBitmap_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
}

bool PersistentBitmap::Resize(int width, int height) {
    Release();
    if (width <= 0 || height <= 0) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first, as PixelBuffer wants it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // A new DIB section is zero-filled: the margin beyond the screen is black.
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    if (!bitmap_ || !bits || !dc_) {
        Release();
        return false;
    }
    oldBitmap_ = SelectObject(dc_, bitmap_);
    bits_ = static_cast<uint32_t*>(bits);
    width_ = width;
    height_ = height;
    return true;
}

image::ConstPixelBuffer PersistentBitmap::pixels() const {
    return {bits_, width_, height_, width_};
}

void CopyScreenInto(const PersistentBitmap& picture, int screenWidth, int screenHeight) {
    if (!picture.dc()) return;
    win32::WindowDC screen(nullptr);
    if (screen.get()) {
        BitBlt(picture.dc(), 0, 0, screenWidth, screenHeight, screen.get(), 0, 0, SRCCOPY);
    }
    GdiFlush();  // the pixels are read directly next
}

namespace {

SaveOutcome Failed(DWORD error, bool readOnly = false) {
    SaveOutcome out;
    out.error = error ? error : ERROR_GEN_FAILURE;
    out.readOnly = readOnly;
    return out;
}

bool WriteAll(HANDLE file, const uint8_t* data, size_t size) {
    // Pieces well below 4 GB; one piece for any real snapshot.
    constexpr size_t kPiece = size_t{64} << 20;
    while (size > 0) {
        const DWORD ask = static_cast<DWORD>(size < kPiece ? size : kPiece);
        DWORD done = 0;
        if (!WriteFile(file, data, ask, &done, nullptr)) return false;
        if (done == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

}  // namespace

SaveOutcome SaveSnapshot(const std::wstring& path, const std::wstring& tempPath,
                         image::ConstPixelBuffer pixels) {
    // A read-only "BG.BMP" is the user's decision to keep it: refuse before
    // writing anything, as a plain overwrite would.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Failed(ERROR_ACCESS_DENIED, true);
    }

    double start = NowMs();
    const size_t size = image::Bmp24FileSize(pixels.width, pixels.height);
    if (size == 0 || pixels.pixels == nullptr) return Failed(ERROR_NOT_ENOUGH_MEMORY);
    // Not zero-filled: the encoder writes every byte, padding included.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (!bytes) return Failed(ERROR_NOT_ENOUGH_MEMORY);
    image::EncodeBmp24To(pixels, bytes.get());
    SaveOutcome out;
    out.encodeMs = NowMs() - start;

    start = NowMs();
    {
        win32::UniqueHandle file(
            CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file) return Failed(GetLastError());
        if (!WriteAll(file.get(), bytes.get(), size)) {
            const DWORD error = GetLastError();
            file.reset();
            DeleteFileW(tempPath.c_str());
            return Failed(error);
        }
        // CloseHandle can report a failed delayed write; the file is then not whole.
        if (!CloseHandle(file.release())) {
            const DWORD error = GetLastError();
            DeleteFileW(tempPath.c_str());
            return Failed(error);
        }
    }
    if (!MoveFileExW(tempPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = GetLastError();
        DeleteFileW(tempPath.c_str());
        return Failed(error);
    }
    out.writeMs = NowMs() - start;
    out.ok = true;
    return out;
}

}  // namespace kivo::saver

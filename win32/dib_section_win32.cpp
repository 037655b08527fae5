#include "win32/dib_section_win32.h"

namespace kivo::win32 {

void DibSection::Release() {
    // The bitmap must leave the DC before it can be deleted.
    if (dc_ && oldBitmap_) SelectObject(dc_, oldBitmap_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    oldBitmap_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
}

HBITMAP CreateTopDownDib(int width, int height, uint32_t** bits) {
    *bits = nullptr;
    if (width <= 0 || height <= 0) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: the top row comes first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    // A new DIB section is zero-filled, so it starts black. With
    // DIB_RGB_COLORS no DC is needed for it.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bitmap && !pixels) {
        DeleteObject(bitmap);
        bitmap = nullptr;
    }
    if (bitmap) *bits = static_cast<uint32_t*>(pixels);
    return bitmap;
}

bool DibSection::Create(int width, int height) {
    Release();
    uint32_t* bits = nullptr;
    bitmap_ = CreateTopDownDib(width, height, &bits);
    if (!bitmap_) return false;
    dc_ = CreateCompatibleDC(nullptr);  // compatible with the screen
    if (!dc_) {
        Release();
        return false;
    }
    oldBitmap_ = SelectObject(dc_, bitmap_);
    bits_ = bits;
    width_ = width;
    height_ = height;
    return true;
}

}  // namespace kivo::win32

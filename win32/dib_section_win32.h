// The 32-bit top-down DIB section, made in one place for every picture our
// code draws into; and one selected into a memory DC of its own: a drawing
// surface whose pixels our code reads and writes directly and that
// GDI draws into and blits from. Rows run top to bottom, one uint32_t per
// pixel (0xAARRGGBB, blue in the lowest byte; GDI ignores the alpha byte),
// no padding between rows.
#pragma once

#include <windows.h>

#include <cstdint>

namespace kivo::win32 {

// A black 32-bit top-down DIB section of width x height, with no DC of its
// own: `*bits` gets its pixels, laid out as above. nullptr (and no bits) for
// a size without pixels, or when the system has no memory or GDI objects left
// for it. The caller owns the bitmap (DeleteObject).
HBITMAP CreateTopDownDib(int width, int height, uint32_t** bits);

class DibSection {
public:
    DibSection() = default;
    ~DibSection() { Release(); }
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;

    // Replaces the surface by a black width x height one. False (and no
    // surface) for a size without pixels, or when the system has no memory or
    // GDI objects left for it.
    bool Create(int width, int height);
    // Gives the memory back; the surface is then empty.
    void Release();

    // nullptr, and no pixels, until Create succeeds. Call GdiFlush before
    // reading what GDI drew.
    HDC dc() const { return dc_; }
    uint32_t* bits() const { return bits_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    uint32_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace kivo::win32

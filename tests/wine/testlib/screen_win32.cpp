// Screen size, screen captures, and screenshots saved as BMP files for test evidence.
#include "image/bmp.h"
#include "testlib.h"

namespace kivo::test {

SIZE ScreenSize() { return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// Gives back an empty image (width 0, no pixels) for a rectangle with no area, e.g. left 100 and
// right 100, or when the blit fails; callers test pixels.empty(). The screen is copied into a
// 32-bit top-down DIB section, and CAPTUREBLT makes layered windows part of the copy.
ScreenImage CaptureScreen(const RECT& area) {
    ScreenImage img;
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return img;

    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;

    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (mem && bmp && bits) {
        HGDIOBJ old = SelectObject(mem, bmp);
        if (BitBlt(mem, 0, 0, w, h, screen, area.left, area.top, SRCCOPY | CAPTUREBLT)) {
            // GDI may batch drawing, so the DIB memory is read only after GdiFlush has made the
            // blit land in it.
            GdiFlush();
            // A 32-bit DIB holds B, G, R, unused: read as little-endian 0x00RRGGBB.
            const auto* px = static_cast<const uint32_t*>(bits);
            img.width = w;
            img.height = h;
            img.pixels.reserve(static_cast<size_t>(w) * h);
            for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
                img.pixels.push_back(px[i] & 0x00FFFFFF);
            }
        }
        // The old bitmap goes back into the memory DC before the DIB section is deleted below.
        SelectObject(mem, old);
    }
    if (bmp) DeleteObject(bmp);
    if (mem) DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return img;
}

ScreenImage CaptureScreen() {
    SIZE s = ScreenSize();
    return CaptureScreen(RECT{0, 0, s.cx, s.cy});
}

// Empty when the pixel count does not fit the size, e.g. a 4 x 3 image needs exactly 12 pixels, or
// when the writer fails; the stride given is the width, since rows are packed.
std::string EncodeBmp24(const ScreenImage& image) {
    // The unused top byte of each pixel is dropped by the writer.
    std::string out;
    if (image.pixels.size() != static_cast<size_t>(image.width) * image.height ||
        !kivo::image::EncodeBmp24(kivo::image::ConstPixelBuffer(image.pixels.data(), image.width,
                                                                image.height, image.width),
                                  out)) {
        return {};
    }
    return out;
}

bool SaveScreenshotBmp(HWND hwnd, const std::wstring& path) {
    // ScreenRect is the whole window, frame included, in screen pixels.
    ScreenImage img = hwnd ? CaptureScreen(ScreenRect(hwnd)) : CaptureScreen();
    if (img.pixels.empty()) return false;
    return WriteFileBytes(path, EncodeBmp24(img));
}

uint32_t KnownDesktopPixel(int x, int y, int width, int height, int scheme) {
    static constexpr uint32_t kSchemeXor[] = {0x000000, 0xC0C0C0, 0x80C040, 0x4080C0};
    // Wallpaper green runs from 0x80 on the top row to 0x80 + 39 = 0xA7 near the bottom, since y *
    // 40 / height stays below 40.
    uint32_t r = 0x20, g = 0x80 + (y * 40 / height), b = 0x88;
    auto inside = [&](int l, int t, int w, int h) {
        return x >= l && x < l + w && y >= t && y < t + h;
    };
    // The first window is tested first, so it lies over the second where they overlap; its first
    // 24 rows are the title bar and its body is cut into 32-pixel cells.
    if (inside(width / 8, height / 8, width / 2, height / 2)) {
        const bool title = y < height / 8 + 24;
        r = title ? 0x10 : 0xE8 - ((x / 32 + y / 32) % 2) * 0x30;
        g = title ? 0x40 : 0xE8;
        b = title ? 0xA0 : 0xE0 - ((x / 32) % 3) * 0x28;
    } else if (inside(width / 2, height / 3, width / 3, height / 2)) {
        const bool title = y < height / 3 + 24;
        r = title ? 0x60 : 0xF0;
        g = title ? 0x60 : 0xD0 - ((y / 16) % 4) * 0x18;
        b = title ? 0x70 : 0xA0;
    } else if (y >= height - 36) {
        r = 0x30, g = 0x30, b = 0x38;
    }
    // The two low bits carry the position, e.g. r 0xE8 at x 5 becomes 0xE9. Every table byte has
    // its low two bits clear, so the XOR leaves this code intact, and scheme & 3 keeps the index
    // within the four entries.
    r = (r & ~3u) | (x & 3);
    b = (b & ~3u) | (y & 3);
    return ((r << 16) | (g << 8) | b) ^ kSchemeXor[scheme & 3];
}

}  // namespace kivo::test

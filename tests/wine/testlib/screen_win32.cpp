// Screen size, screen captures, and screenshots saved as BMP files for test evidence.
#include "image/bmp.h"
#include "testlib.h"

namespace kivo::test {

SIZE ScreenSize() { return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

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
    ScreenImage img = hwnd ? CaptureScreen(ScreenRect(hwnd)) : CaptureScreen();
    if (img.pixels.empty()) return false;
    return WriteFileBytes(path, EncodeBmp24(img));
}

}  // namespace kivo::test

// Screen size, screen captures and a small 24-bit BMP writer for test evidence.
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
    const uint32_t stride = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
    const uint32_t dataSize = stride * static_cast<uint32_t>(image.height);
    std::string out;
    out.reserve(54 + dataSize);
    auto put16 = [&](uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    out += "BM";
    put32(54 + dataSize);
    put32(0);   // reserved
    put32(54);  // offset of the pixels
    put32(40);  // BITMAPINFOHEADER
    put32(static_cast<uint32_t>(image.width));
    put32(static_cast<uint32_t>(image.height));  // positive: bottom row first
    put16(1);
    put16(24);
    put32(BI_RGB);
    put32(dataSize);
    put32(2835);  // 72 dpi
    put32(2835);
    put32(0);
    put32(0);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            uint32_t p = image.at(x, y);
            out += static_cast<char>(p & 0xFF);
            out += static_cast<char>((p >> 8) & 0xFF);
            out += static_cast<char>((p >> 16) & 0xFF);
        }
        out.append(stride - static_cast<uint32_t>(image.width) * 3, '\0');
    }
    return out;
}

bool SaveScreenshotBmp(HWND hwnd, const std::wstring& path) {
    ScreenImage img = hwnd ? CaptureScreen(ScreenRect(hwnd)) : CaptureScreen();
    if (img.pixels.empty()) return false;
    return WriteFileBytes(path, EncodeBmp24(img));
}

}  // namespace kivo::test

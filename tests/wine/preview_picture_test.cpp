// What the preview shows: the program's 160 x 130 picture stretched to the picture
// control's laid-out size, cut off by a smaller pane, black around it in a larger
// one. Wine does not draw a child window of another process, so the picture is
// looked at through the host pane's "/embed" mode, which runs the same embedding
// with the pane in its own process. The test run leaves screenshots in
// tests\screenshots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "forms/layout.h"
#include "resources/resource_ids.h"
#include "testlib/testlib.h"

namespace kivo {
namespace {

using test::Process;
using test::ScreenImage;

constexpr uint32_t kHostPaneColour = 0x2080C0;  // the host pane's colour, as 0x00RRGGBB
constexpr double kMaxMeanDifference = 4.0;      // per channel, of 255

using test::ScrPath;

int ScreenDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return dpi;
}

// The pane as it should look: black, with the picture stretched over the
// control's rectangle at the top-left corner, drawn the way a stretched image
// control draws.
ScreenImage ExpectedPane(HBITMAP picture, SIZE control, SIZE pane) {
    ScreenImage out;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = pane.cx;
    bi.bmiHeader.biHeight = -pane.cy;  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dst = CreateCompatibleDC(screen);
    HDC src = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    BITMAP bm{};
    if (dst && src && canvas && bits && GetObjectW(picture, sizeof(bm), &bm)) {
        HGDIOBJ oldDst = SelectObject(dst, canvas);
        HGDIOBJ oldSrc = SelectObject(src, picture);
        RECT all{0, 0, pane.cx, pane.cy};
        FillRect(dst, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SetStretchBltMode(dst, HALFTONE);
        SetBrushOrgEx(dst, 0, 0, nullptr);
        StretchBlt(dst, 0, 0, control.cx, control.cy, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        GdiFlush();
        const auto* px = static_cast<const uint32_t*>(bits);
        out.width = pane.cx;
        out.height = pane.cy;
        out.pixels.assign(px, px + static_cast<size_t>(pane.cx) * pane.cy);
        for (uint32_t& p : out.pixels) p &= 0x00FFFFFF;
        SelectObject(src, oldSrc);
        SelectObject(dst, oldDst);
    }
    if (canvas) DeleteObject(canvas);
    if (src) DeleteDC(src);
    if (dst) DeleteDC(dst);
    return out;
}

// Mean absolute difference per colour channel; infinity when the sizes differ.
double MeanDifference(const ScreenImage& a, const ScreenImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return INFINITY;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            sum += std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                            static_cast<int>((b.pixels[i] >> shift) & 0xFF));
        }
    }
    return sum / (a.pixels.size() * 3.0);
}

class PreviewPicture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        program_ = LoadLibraryExW(ScrPath().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        if (program_) {
            picture_ = static_cast<HBITMAP>(LoadImageW(program_, MAKEINTRESOURCEW(IDB_PREVIEW),
                                                       IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        }
    }
    static void TearDownTestSuite() {
        if (picture_) DeleteObject(picture_);
        if (program_) FreeLibrary(program_);
    }

    static HMODULE program_;
    static HBITMAP picture_;
};

HMODULE PreviewPicture::program_ = nullptr;
HBITMAP PreviewPicture::picture_ = nullptr;

TEST_F(PreviewPicture, ShowsTheStretchedPictureCutByThePane) {
    ASSERT_NE(picture_, nullptr) << "IDB_PREVIEW from " << test::ToUtf8(ScrPath());
    const int dpi = ScreenDpi();
    const SIZE control{forms::TwipsToPixels(2350, dpi), forms::TwipsToPixels(1935, dpi)};
    const std::wstring shots = test::JoinPath(test::TestExeDir(), L"screenshots");
    ASSERT_TRUE(test::MakeDirs(shots));

    const SIZE panes[] = {{152, 112}, {300, 220}};  // smaller and larger than the control
    for (const SIZE pane : panes) {
        SCOPED_TRACE(testing::Message() << "pane " << pane.cx << " x " << pane.cy);
        Process host =
            test::Start(test::FixturePath(test::kHostPane),
                        L"/embed " + std::to_wstring(pane.cx) + L" " + std::to_wstring(pane.cy));
        ASSERT_TRUE(host) << host.startError();
        HWND frame = test::WaitForWindow(host.pid(), L"", test::kHostFrameClass,
                                         test::kDefaultTimeoutMs, true);
        ASSERT_NE(frame, nullptr);
        HWND paneHwnd = GetWindow(frame, GW_CHILD);
        ASSERT_NE(paneHwnd, nullptr);
        ASSERT_TRUE(test::WaitUntil([&] {
            HWND preview = GetWindow(paneHwnd, GW_CHILD);
            return preview && IsWindowVisible(preview);
        }));

        const ScreenImage expected = ExpectedPane(picture_, control, pane);
        ScreenImage shown;
        test::WaitUntil([&] {
            shown = test::CaptureScreen(test::ScreenRect(paneHwnd));
            return MeanDifference(shown, expected) <= kMaxMeanDifference;
        });
        const double difference = MeanDifference(shown, expected);
        EXPECT_LE(difference, kMaxMeanDifference);
        std::printf("pane %ld x %ld: mean difference from the expected picture %.2f\n", pane.cx,
                    pane.cy, difference);

        // Covered entirely: nothing of the pane's own colour shows.
        size_t paneColoured = 0;
        for (uint32_t p : shown.pixels) paneColoured += p == kHostPaneColour;
        EXPECT_EQ(paneColoured, 0u);

        const std::wstring shot =
            test::JoinPath(shots, L"preview-in-pane-" + std::to_wstring(pane.cx) + L"x" +
                                      std::to_wstring(pane.cy) + L".bmp");
        EXPECT_TRUE(test::SaveScreenshotBmp(frame, shot));

        PostMessageW(frame, test::kHostDestroyPane, 0, 0);  // the pane's end ends the host
        EXPECT_TRUE(test::WaitExit(host));
        EXPECT_EQ(test::ExitCode(host), 0u);
    }
}

}  // namespace
}  // namespace kivo

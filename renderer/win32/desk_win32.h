// The renderer's screens, one per monitor that gets a window: the window,
// and for a show its frame buffer, presenter and show (the Win32 side of
// renderer/shell.h's Surface). Which monitors get which comes from
// renderer/screens.h; the copies of the desktop are made here, before any
// window of ours appears.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>

#include "image/image.h"
#include "renderer/screens.h"
#include "renderer/shell.h"
#include "renderer/show/show.h"
#include "renderer/win32/present_win32.h"
#include "renderer/win32/screen_win32.h"
#include "win32/handles_win32.h"

namespace kivo::renderer {

// A monitor's picture to start from.
enum class Backdrop {
    Snapshot,  // "snapshot": the launcher's snapshot file (the primary monitor)
    Capture,   // "capture": our own copy of the monitor's part of the desktop
    Night,     // "night": no picture, the night gradient (with or without a show)
    Dark,      // "dark": no show, a dark window
};
const char* BackdropName(Backdrop b);

class Screen final : public Surface {
public:
    explicit Screen(ScreenPlan plan) : plan_(std::move(plan)) {}

    const ScreenPlan& plan() const { return plan_; }
    const image::Rect& rect() const { return plan_.monitor.rect; }
    Backdrop backdrop() const { return backdrop_; }
    // Why a planned show became a dark window, or why its picture is missing.
    const std::string& detail() const { return detail_; }
    show::Show* show() { return show_ ? &*show_ : nullptr; }
    const show::Show* show() const { return show_ ? &*show_ : nullptr; }
    const WindowPresenter* presenter() const { return presenter_ ? &*presenter_ : nullptr; }

    // Makes the show, its frame buffer and its first picture, from
    // `picture` (empty: the night backdrop). Out of memory makes it a dark
    // screen instead, never an error.
    void MakeShow(const show::ShowOptions& options, uint64_t seed, const image::Image& picture,
                  Backdrop backdrop, const PresentMode& mode);
    // Nothing to show: a dark window.
    void MakeDark(std::string why);
    // Nothing to show, but the night backdrop painted straight onto the
    // window: a monitor too large for any frame buffer.
    void MakeNight(std::string why);
    // Whether Paint covers the window (else the class's dark brush does).
    bool paints() const;

    // The window (kept by the screen) and its own DC; a DC only for a show.
    void SetWindow(HWND window);
    HWND window() const { return window_.get(); }
    // Hands the window to the end of the process (see the renderer's teardown).
    void LeaveWindow() { window_.release(); }
    int dpi() const { return dpi_; }
    void SetDpi(int dpi) { dpi_ = dpi; }

    // WM_PAINT: `area` of the window from the frame buffer, or the night.
    void Paint(HDC dc, const RECT& area) const;
    // The frame buffer's colours (0x00RRGGBB) as 16 hexadecimal digits; "" without a show.
    std::string FrameChecksum() const;

    // Surface
    image::PixelBuffer frame() const override { return FramePixels(buffer_); }
    bool resize(int w, int h) override { return buffer_.Create(w, h); }
    void present(const std::vector<image::Rect>& rects) override;

private:
    ScreenPlan plan_;
    Backdrop backdrop_ = Backdrop::Dark;
    std::string detail_;
    win32::UniqueWindow window_;
    HDC windowDC_ = nullptr;
    int dpi_ = 96;
    FrameBuffer buffer_;
    std::optional<WindowPresenter> presenter_;
    std::optional<show::Show> show_;
};

// Copies of monitors' parts of the desktop, by device name: in memory only.
struct DesktopCopy {
    std::optional<image::Image> picture;
    std::string why;  // why there is none
};
using DesktopCopies = std::map<std::string, DesktopCopy>;

// Copies every monitor of `plan` that gets a show, except the primary one
// (the launcher's snapshot has it), within the bitmap size rule.
DesktopCopies CopyMonitors(const DeskPlan& plan);

}  // namespace kivo::renderer

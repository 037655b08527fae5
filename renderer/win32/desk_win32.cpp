/*
 * Implements a Screen's three states: a running show with its frame buffer and presenter, the
 * night gradient painted straight onto the window, or a dark window. It also takes the desktop
 * copies for secondary monitors. MakeShow builds the buffer, then the show, then the presenter,
 * and turns the screen dark on any allocation failure. MakeNight reuses MakeDark and then changes
 * only the backdrop. Paint and present draw from the frame buffer when a show exists. SetWindow
 * fetches the window's DC only if the show already exists, so presenting needs MakeShow before
 * SetWindow.
 */
#include "renderer/win32/desk_win32.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "image/bmp.h"

namespace kivo::renderer {

// The switch covers all four enumerators; the trailing return gives "dark" for any other value
// cast into Backdrop.
const char* BackdropName(Backdrop b) {
    switch (b) {
        case Backdrop::Snapshot:
            return "snapshot";
        case Backdrop::Capture:
            return "capture";
        case Backdrop::Night:
            return "night";
        case Backdrop::Dark:
            return "dark";
    }
    return "dark";
}

void Screen::MakeShow(const show::ShowOptions& options, uint64_t seed, const image::Image& picture,
                      Backdrop backdrop, const PresentMode& mode) {
    const image::Rect& r = rect();
    try {
        // A failed buffer allocation ends as a dark screen whose detail reads, for example, "no
        // memory for a frame buffer of 3840x2160".
        if (!resize(r.w, r.h)) {
            MakeDark("no memory for a frame buffer of " + std::to_string(r.w) + "x" +
                     std::to_string(r.h));
            return;
        }
        // Built only after the buffer exists, at the monitor's own size.
        show_.emplace(options, r.w, r.h, seed);
        show_->setFullRedraw(mode.whole);
        show_->setBackground(picture);
        // The first picture is ready before the window shows.
        show_->step(0.0);
        show_->draw(frame());
        presenter_.emplace(mode);
        // An empty picture always gives Night, whatever backdrop the caller passed.
        backdrop_ = picture.empty() ? Backdrop::Night : backdrop;
    } catch (const std::bad_alloc&) {
        MakeDark("no memory for the show of " + std::to_string(r.w) + "x" + std::to_string(r.h));
    }
}

void Screen::MakeDark(std::string why) {
    show_.reset();
    presenter_.reset();
    buffer_.Release();
    backdrop_ = Backdrop::Dark;
    detail_ = std::move(why);
}

void Screen::SetWindow(HWND window) {
    window_.reset(window);
    // The class's own DC (CS_OWNDC): kept, never released.
    windowDC_ = window && show_ ? GetDC(window) : nullptr;
}

void Screen::MakeNight(std::string why) {
    // MakeDark clears everything first; only the backdrop is then overridden.
    MakeDark(std::move(why));
    backdrop_ = Backdrop::Night;
}

bool Screen::paints() const { return show_ || backdrop_ == Backdrop::Night; }

void Screen::Paint(HDC dc, const RECT& area) const {
    if (show_) {
        WindowPresenter::Paint(dc, buffer_.dc(), area);
        return;
    }
    if (backdrop_ != Backdrop::Night) return;
    // No frame buffer: one fill per run of rows of the same colour (a few
    // dozen over the whole height).
    const int height = rect().h;
    // Only rows inside the window are filled; any part of `area` beyond its height is left alone.
    const int top = std::max(0, static_cast<int>(area.top));
    const int bottom = std::min(height, static_cast<int>(area.bottom));
    for (int y = top; y < bottom;) {
        const uint32_t colour = show::NightBackdrop(y, height);
        int end = y + 1;
        while (end < bottom && show::NightBackdrop(end, height) == colour) ++end;
        const HBRUSH brush =
            CreateSolidBrush(RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
        // If the brush cannot be made, that band is skipped and the loop still moves on.
        if (brush) {
            const RECT band{area.left, y, area.right, end};
            FillRect(dc, &band, brush);
            DeleteObject(brush);
        }
        y = end;
    }
}

std::string Screen::FrameChecksum() const {
    if (!show_) return "";
    const uint64_t h = image::PixelChecksum(frame(), image::kColourBits);
    char text[20];
    // 16 hexadecimal digits plus the terminating NUL need 17 bytes, within the 20 here.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

void Screen::present(const std::vector<image::Rect>& rects) {
    // Screens without a presenter (dark or night) do nothing here.
    if (presenter_)
        presenter_->Present(windowDC_, buffer_.dc(), buffer_.width(), buffer_.height(), rects);
}

DesktopCopies CopyMonitors(const DeskPlan& plan) {
    DesktopCopies copies;
    for (const ScreenPlan& s : plan.screens) {
        if (s.monitor.primary || !s.show) continue;
        // operator[] creates the entry at once, so every non-primary monitor with a show ends with
        // either a picture or a reason in why.
        DesktopCopy& copy = copies[s.monitor.device];
        const image::Rect& r = s.monitor.rect;
        // The size check comes first, so no copy is attempted for a monitor that could not become
        // a bitmap.
        if (r.w > image::kMaxBmpDimension || r.h > image::kMaxBmpDimension) {
            copy.why = "larger than a bitmap of " + std::to_string(image::kMaxBmpDimension) +
                       " pixels a side";
            continue;
        }
        try {
            // CopyDesktop writes its own reason into copy.why when it produces no picture.
            copy.picture = CopyDesktop(r, copy.why);
        } catch (const std::bad_alloc&) {
            copy.why = "no memory for the copy";
        }
    }
    return copies;
}

}  // namespace kivo::renderer

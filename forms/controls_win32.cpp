// The form's controls: each one made from its layout entry, and the
// properties the modes read and set (check state, slider position, list
// choice, back colour).
#include "forms/form_win32.h"
// After <windows.h>, which the form layer's header brings.
#include <commctrl.h>

#include "forms/form_internal_win32.h"

namespace kivo::forms {
namespace {

using internal::Instance;
using internal::kOneLineTwips;

constexpr wchar_t kImageClass[] = L"KivoImage";

}  // namespace

void Form::CreateControl(Live& live, int id) {
    const ControlSpec& c = *live.spec;
    const bool visible = !(c.flags & kHidden);
    DWORD style = WS_CHILD | (visible ? WS_VISIBLE : 0) | (c.flags & kDisabled ? WS_DISABLED : 0);
    if (c.tabIndex >= 0) style |= WS_TABSTOP;
    if (c.flags & kBorder) style |= WS_BORDER;
    const wchar_t* cls = nullptr;
    int height = Px(c.height);
    switch (c.kind) {
        case Kind::Label:
            cls = L"STATIC";
            // A one-line label keeps its words on that line: a face a few pixels
            // wider than the designer's would otherwise wrap the last word out
            // of sight, where clipping costs only a pixel or two of it.
            style |= (c.flags & kCentered            ? SS_CENTER
                      : c.height < 2 * kOneLineTwips ? SS_LEFTNOWORDWRAP
                                                     : SS_LEFT) |
                     SS_NOPREFIX;
            if (c.flags & kClickable) style |= SS_NOTIFY;
            break;
        case Kind::Button:
            cls = L"BUTTON";
            style |= BS_PUSHBUTTON;
            break;
        case Kind::CheckBox:
            cls = L"BUTTON";
            style |= BS_3STATE;  // toggled by hand: a click never makes it greyed
            break;
        case Kind::ComboBox:
            cls = L"COMBOBOX";
            style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL;
            height += Px(2400);  // room for the drop-down list
            break;
        case Kind::Slider:
            cls = TRACKBAR_CLASSW;
            style |= TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS;
            break;
        case Kind::Image:
            cls = kImageClass;
            break;
        case Kind::PictureBox:
            cls = L"STATIC";
            style &= ~WS_VISIBLE;
            break;
        case Kind::Line:
            return;  // painted by the form
        case Kind::Timer:
            if (c.timer.intervalMs > 0) {
                SetTimer(hwnd_, id, static_cast<UINT>(c.timer.intervalMs), nullptr);
            }
            return;
    }
    if (c.kind == Kind::Image) {
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &Form::ImageProc;
            wc.hInstance = Instance();
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            wc.lpszClassName = kImageClass;
            RegisterClassW(&wc);
            registered = true;
        }
        if (c.resourceId) {
            live.picture.reset(
                static_cast<HBITMAP>(LoadImageW(Instance(), MAKEINTRESOURCEW(c.resourceId),
                                                IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
        }
    }
    const std::wstring caption(c.caption);
    live.hwnd = CreateWindowExW(0, cls, caption.c_str(), style, Px(c.left), Px(c.top), Px(c.width),
                                height, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                Instance(), nullptr);
    if (!live.hwnd) return;
    HFONT font = (c.flags & kBold) ? boldFont_.get() : font_.get();
    SendMessageW(live.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (c.kind == Kind::Image) {
        SetWindowLongPtrW(live.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(live.picture.get()));
    }
    if (c.kind == Kind::Slider) {
        const SliderSpec& s = c.slider;
        SendMessageW(live.hwnd, TBM_SETRANGEMIN, FALSE, s.min);
        SendMessageW(live.hwnd, TBM_SETRANGEMAX, FALSE, s.max);
        SendMessageW(live.hwnd, TBM_SETTICFREQ, static_cast<WPARAM>(s.tickFrequency), 0);
        SendMessageW(live.hwnd, TBM_SETLINESIZE, 0, s.smallChange);
        SendMessageW(live.hwnd, TBM_SETPAGESIZE, 0, s.largeChange);
        SendMessageW(live.hwnd, TBM_SETPOS, TRUE, s.value);
    }
    if (c.flags & kAutoSize) {
        HDC dc = GetDC(live.hwnd);
        if (dc) {
            win32::ScopedSelect sel(dc, font);
            SIZE ext{};
            GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &ext);
            ReleaseDC(live.hwnd, dc);
            SetWindowPos(live.hwnd, nullptr, 0, 0, ext.cx, height, SWP_NOMOVE | SWP_NOZORDER);
        }
    }
}

LRESULT CALLBACK Form::ImageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        auto picture = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        BITMAP bm{};
        if (picture && GetObjectW(picture, sizeof(bm), &bm)) {
            win32::MemoryDC mem(dc);
            win32::ScopedSelect sel(mem.get(), picture);
            SetStretchBltMode(dc, HALFTONE);
            SetBrushOrgEx(dc, 0, 0, nullptr);
            StretchBlt(dc, 0, 0, rc.right, rc.bottom, mem.get(), 0, 0, bm.bmWidth, bm.bmHeight,
                       SRCCOPY);
        } else {
            FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

int Form::CheckState(std::string_view name, int index) const {
    HWND h = Control(name, index);
    return h ? static_cast<int>(SendMessageW(h, BM_GETCHECK, 0, 0)) : 0;
}

bool Form::SetCheckState(std::string_view name, int index, int state) {
    HWND h = Control(name, index);
    if (!h || state < BST_UNCHECKED || state > BST_INDETERMINATE) return false;
    SendMessageW(h, BM_SETCHECK, static_cast<WPARAM>(state), 0);
    return true;
}

int Form::SliderValue(std::string_view name, int index) const {
    HWND h = Control(name, index);
    return h ? static_cast<int>(SendMessageW(h, TBM_GETPOS, 0, 0)) : 0;
}

bool Form::SetSliderValue(std::string_view name, int index, int value) {
    HWND h = Control(name, index);
    if (!h) return false;
    const auto min = static_cast<int>(SendMessageW(h, TBM_GETRANGEMIN, 0, 0));
    const auto max = static_cast<int>(SendMessageW(h, TBM_GETRANGEMAX, 0, 0));
    // The trackbar would clamp silently; a position outside the range is refused instead.
    if (value < min || value > max) return false;
    SendMessageW(h, TBM_SETPOS, TRUE, value);
    return true;
}

void Form::AddItem(std::string_view name, int index, std::wstring_view text) {
    if (HWND h = Control(name, index)) {
        const std::wstring item(text);
        SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
}

int Form::ListIndex(std::string_view name, int index) const {
    HWND h = Control(name, index);
    return h ? static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0)) : -1;
}

bool Form::SetListIndex(std::string_view name, int index, int listIndex) {
    HWND h = Control(name, index);
    if (!h) return false;
    const auto count = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
    if (listIndex < -1 || listIndex >= count) return false;
    SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(listIndex), 0);
    return true;
}

uint32_t Form::BackColor(std::string_view name, int index) const {
    const Live* live = FindLive(name, index);
    if (!live) return 0;
    return live->backColor == kDefaultColor ? GetSysColor(COLOR_BTNFACE) : live->backColor;
}

void Form::SetBackColor(std::string_view name, int index, uint32_t color) {
    Live* live = FindLive(name, index);
    if (!live) return;
    live->backColor = color;
    live->brush.reset();
    if (live->hwnd) InvalidateRect(live->hwnd, nullptr, TRUE);
}

}  // namespace kivo::forms

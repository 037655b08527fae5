// The form's controls: each one made from its layout entry, and the
// properties the modes read and set (check state, slider position, list
// choice, back colour).
#include "forms/form_win32.h"
// After <windows.h>, which the form layer's header brings.
#include <commctrl.h>

#include <cstring>
#include <vector>

#include "forms/form_internal_win32.h"
#include "image/bmp.h"
#include "image/resample.h"
#include "win32/dib_section_win32.h"

namespace kivo::forms {
namespace {

using internal::Instance;
using internal::kOneLineTwips;

constexpr wchar_t kImageClass[] = L"KivoImage";

// A bitmap resource (a BMP file without its 14-byte file header) decoded
// with our own reader; empty when it is missing or not one the reader takes.
image::Image ResourcePicture(int resourceId) {
    HRSRC found = FindResourceW(Instance(), MAKEINTRESOURCEW(resourceId), RT_BITMAP);
    HGLOBAL loaded = found ? LoadResource(Instance(), found) : nullptr;
    const auto* data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    const DWORD size = found ? SizeofResource(Instance(), found) : 0;
    if (!data || size < sizeof(BITMAPINFOHEADER)) return {};
    BITMAPINFOHEADER info;
    std::memcpy(&info, data, sizeof(info));
    // The pixels follow the info header and, for bit fields in a 40-byte
    // header, the three masks; our reader takes no palettes.
    const DWORD masks = info.biCompression == BI_BITFIELDS && info.biSize == 40 ? 12 : 0;
    const DWORD offset = 14 + info.biSize + masks + info.biClrUsed * 4;
    const DWORD fileSize = 14 + size;
    std::vector<uint8_t> file(fileSize);
    const uint8_t header[14] = {'B',
                                'M',
                                static_cast<uint8_t>(fileSize),
                                static_cast<uint8_t>(fileSize >> 8),
                                static_cast<uint8_t>(fileSize >> 16),
                                static_cast<uint8_t>(fileSize >> 24),
                                0,
                                0,
                                0,
                                0,
                                static_cast<uint8_t>(offset),
                                static_cast<uint8_t>(offset >> 8),
                                static_cast<uint8_t>(offset >> 16),
                                static_cast<uint8_t>(offset >> 24)};
    std::memcpy(file.data(), header, sizeof(header));
    std::memcpy(file.data() + sizeof(header), data, size);
    image::BmpReadResult read = image::ReadBmp(file.data(), file.size());
    return read.ok() ? std::move(read.image) : image::Image();
}

// The picture of an Image control, fitted once to the control's size: a
// bitmap the paint only copies. nullptr when there is no picture.
HBITMAP FittedPicture(int resourceId, int width, int height) {
    const image::Image picture = ResourcePicture(resourceId);
    if (picture.empty()) return nullptr;
    // Top row first, as the pixel buffers have it.
    uint32_t* bits = nullptr;
    HBITMAP bitmap = win32::CreateTopDownDib(width, height, &bits);
    if (!bitmap) return nullptr;
    image::ResampleArea(picture.view(), {bits, width, height, width});
    GdiFlush();  // the bits were written directly
    return bitmap;
}

// True when a window of these styles has no non-client area to paint: no
// border, edge, caption or scroll bar.
bool HasNoFrame(DWORD style, DWORD exStyle) {
    return !(style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_HSCROLL | WS_VSCROLL)) &&
           !(exStyle &
             (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME));
}

}  // namespace

void Form::CreateControl(Live& live, int id, HDC measure) {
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
    HFONT font = (c.flags & kBold) ? boldFont_.get() : font_.get();
    const std::wstring caption(c.caption);
    int width = Px(c.width);
    if ((c.flags & kAutoSize) && measure) {
        // Sized to its text before it is made, so it is placed once.
        win32::ScopedSelect select(measure, font);
        SIZE ext{};
        if (GetTextExtentPoint32W(measure, caption.c_str(), static_cast<int>(caption.size()),
                                  &ext)) {
            width = ext.cx;
        }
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
    }
    live.hwnd =
        CreateWindowExW(0, cls, caption.c_str(), style, Px(c.left), Px(c.top), width, height, hwnd_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
    if (!live.hwnd) return;
    SendMessageW(live.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (c.kind == Kind::Image) {
        if (c.resourceId) {
            RECT client{};
            GetClientRect(live.hwnd, &client);
            live.picture.reset(FittedPicture(c.resourceId, client.right, client.bottom));
        }
        SetWindowLongPtrW(live.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(live.picture.get()));
    } else if (HasNoFrame(style, 0)) {
        // Nothing to paint outside the client area: the control is spared
        // the non-client paint, whose device context costs Wine about a
        // dozen server calls to hand back.
        live.controlProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            live.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Form::ControlProc)));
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
}

LRESULT CALLBACK Form::ControlProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(GetParent(hwnd), GWLP_USERDATA));
    const Live* live = form ? form->FindLive(hwnd) : nullptr;
    if (!live || !live->controlProc) return DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_NCPAINT) return 0;
    return CallWindowProcW(live->controlProc, hwnd, msg, wp, lp);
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
            if (bm.bmWidth == rc.right && bm.bmHeight == rc.bottom) {
                BitBlt(dc, 0, 0, rc.right, rc.bottom, mem.get(), 0, 0, SRCCOPY);
            } else {
                // Resized since the picture was fitted: stretch it smoothly.
                SetStretchBltMode(dc, HALFTONE);
                SetBrushOrgEx(dc, 0, 0, nullptr);
                StretchBlt(dc, 0, 0, rc.right, rc.bottom, mem.get(), 0, 0, bm.bmWidth, bm.bmHeight,
                           SRCCOPY);
            }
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

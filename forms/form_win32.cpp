#include "forms/form_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>

namespace kivo::forms {
namespace {

constexpr wchar_t kFormClass[] = L"KivoForm";
constexpr wchar_t kOwnerClass[] = L"KivoOwner";
constexpr wchar_t kImageClass[] = L"KivoImage";
constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL, so Enter/Escape hit nothing
constexpr int kOneLineTwips = 195;    // one line of 8.25 pt text

int g_liveForms = 0;
std::vector<HWND> g_formWindows;  // for keyboard navigation in the loop

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

int ScreenDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

// A hidden window that owns every top-level form, which keeps the forms
// out of the taskbar without turning them into tool windows. Kept until the
// process ends.
HWND HiddenOwner() {
    static HWND owner = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = Instance();
        wc.lpszClassName = kOwnerClass;
        RegisterClassW(&wc);
        return CreateWindowExW(0, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               Instance(), nullptr);
    }();
    return owner;
}

void RegisterClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);

    WNDCLASSW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.hInstance = Instance();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kFormClass;
    RegisterClassW(&wc);
}

bool PumpOne(const MSG& msg) {
    for (HWND form : g_formWindows) {
        if (IsWindow(form) && IsDialogMessageW(form, const_cast<MSG*>(&msg))) return true;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

HFONT MakeFont(int dpi, bool bold) {
    // 8.25 pt, as the layouts were designed for.
    const int height = -MulDiv(825, dpi, 72 * 100);
    return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

}  // namespace

Form::Form(const FormSpec& spec) : spec_(spec) {}

Form::~Form() { Unload(); }

bool Form::Load() {
    if (hwnd_) return true;
    RegisterClasses();
    dpi_ = ScreenDpi();
    font_.reset(MakeFont(dpi_, false));
    boldFont_.reset(MakeFont(dpi_, true));

    DWORD style = WS_POPUP | WS_CLIPCHILDREN;
    DWORD exStyle = WS_EX_CONTROLPARENT;
    if (spec_.style == FormStyle::FixedDialog) {
        // An overlapped window, not a popup: only overlapped windows get the
        // default placement that CW_USEDEFAULT asks for (a popup lands at 0, 0).
        style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
        exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    }
    RECT r{0, 0, Px(spec_.clientWidth), Px(spec_.clientHeight)};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    const std::wstring caption(spec_.caption);
    // The window class's procedure is replaced below, so creation needs no
    // parameters; CW_USEDEFAULT leaves the position to Windows.
    hwnd_ = CreateWindowExW(exStyle, kFormClass, caption.c_str(), style, CW_USEDEFAULT,
                            CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, HiddenOwner(),
                            nullptr, Instance(), nullptr);
    if (!hwnd_) return false;
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Form::WndProc));
    ++g_liveForms;
    g_formWindows.push_back(hwnd_);

    if (spec_.iconResourceId) {
        // Icons loaded from resources are shared and need no clean-up.
        HICON big = static_cast<HICON>(LoadImageW(
            Instance(), MAKEINTRESOURCEW(spec_.iconResourceId), IMAGE_ICON, 32, 32, LR_SHARED));
        HICON small = static_cast<HICON>(LoadImageW(
            Instance(), MAKEINTRESOURCEW(spec_.iconResourceId), IMAGE_ICON, 16, 16, LR_SHARED));
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }

    // Controls that take the focus are created first, in tab order, so the
    // z-order is the tab order; the rest follow in layout order.
    std::vector<const ControlSpec*> order;
    for (const ControlSpec& c : spec_.controls) order.push_back(&c);
    std::stable_sort(order.begin(), order.end(), [](const ControlSpec* a, const ControlSpec* b) {
        const int ta = a->tabIndex < 0 ? 1 << 30 : a->tabIndex;
        const int tb = b->tabIndex < 0 ? 1 << 30 : b->tabIndex;
        return ta < tb;
    });
    controls_.clear();
    controls_.reserve(order.size());
    for (const ControlSpec* c : order) {
        controls_.push_back(Live{c, nullptr, c->backColor, {}, {}});
    }
    int id = kFirstControlId;
    for (Live& live : controls_) CreateControl(live, id++);
    OnLoad();
    return true;
}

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
            if (c.width > 0) SetTimer(hwnd_, id, static_cast<UINT>(c.width), nullptr);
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

void Form::Show() {
    if (!hwnd_) return;
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    for (const Live& live : controls_) {
        if (live.hwnd && live.spec->tabIndex >= 0) {
            SetFocus(live.hwnd);
            break;
        }
    }
    UpdateWindow(hwnd_);
}

void Form::Unload() {
    if (hwnd_) DestroyWindow(hwnd_);
}

HWND Form::Control(std::string_view name, int index) const {
    const Live* live = FindLive(name, index);
    return live ? live->hwnd : nullptr;
}

Form::Live* Form::FindLive(std::string_view name, int index) {
    for (Live& live : controls_) {
        if (live.spec->name == name && live.spec->index == index) return &live;
    }
    return nullptr;
}

const Form::Live* Form::FindLive(std::string_view name, int index) const {
    return const_cast<Form*>(this)->FindLive(name, index);
}

Form::Live* Form::FindLive(HWND control) {
    for (Live& live : controls_) {
        if (live.hwnd == control) return &live;
    }
    return nullptr;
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

void Form::PaintLines(HDC dc) {
    win32::GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT)));
    win32::ScopedSelect sel(dc, pen.get());
    for (const ControlSpec& c : spec_.controls) {
        if (c.kind != Kind::Line) continue;
        MoveToEx(dc, Px(c.left), Px(c.top), nullptr);
        LineTo(dc, Px(c.width), Px(c.height));
    }
}

LRESULT Form::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT Form::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND: {
            // IDOK/IDCANCEL from Enter/Escape come without a control: nothing to do.
            // (Lines and timers have no window, so a null handle must not match them.)
            Live* live = lp ? FindLive(reinterpret_cast<HWND>(lp)) : nullptr;
            if (!live) return 0;
            if (live->spec->kind == Kind::CheckBox && HIWORD(wp) == BN_CLICKED) {
                // A click ticks a clear box and clears a ticked or greyed one;
                // greyed comes only from a file.
                const LRESULT state = SendMessageW(live->hwnd, BM_GETCHECK, 0, 0);
                SendMessageW(live->hwnd, BM_SETCHECK,
                             state == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            OnCommand(*live->spec, HIWORD(wp));
            return 0;
        }
        case WM_HSCROLL: {
            if (Live* live = lp ? FindLive(reinterpret_cast<HWND>(lp)) : nullptr) {
                OnScroll(*live->spec);
            }
            return 0;
        }
        case WM_TIMER: {
            const int index = static_cast<int>(wp) - kFirstControlId;
            if (index >= 0 && index < static_cast<int>(controls_.size())) {
                OnTimer(*controls_[index].spec);
            }
            return 0;
        }
        case WM_CTLCOLORSTATIC: {
            Live* live = FindLive(reinterpret_cast<HWND>(lp));
            HDC dc = reinterpret_cast<HDC>(wp);
            if (!live) break;
            if (live->spec->foreColor != kDefaultColor) SetTextColor(dc, live->spec->foreColor);
            if (live->backColor == kDefaultColor) {
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            }
            if (!live->brush) live->brush.reset(CreateSolidBrush(live->backColor & 0x00FFFFFF));
            SetBkColor(dc, live->backColor & 0x00FFFFFF);
            return reinterpret_cast<LRESULT>(live->brush.get());
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd_, &ps);
            PaintLines(dc);
            EndPaint(hwnd_, &ps);
            return 0;
        }
        case WM_DESTROY: {
            for (size_t i = 0; i < controls_.size(); ++i) {
                if (controls_[i].spec->kind == Kind::Timer) {
                    KillTimer(hwnd_, kFirstControlId + static_cast<UINT_PTR>(i));
                }
            }
            std::erase(g_formWindows, hwnd_);
            hwnd_ = nullptr;
            if (--g_liveForms == 0) PostQuitMessage(0);
            return 0;
        }
        default:
            break;
    }
    return HandleMessage(msg, wp, lp);
}

LRESULT CALLBACK Form::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form || form->hwnd_ != hwnd) return DefWindowProcW(hwnd, msg, wp, lp);
    return form->Dispatch(msg, wp, lp);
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

void DoEvents() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) EndProgram(static_cast<UINT>(msg.wParam));
        PumpOne(msg);
    }
}

int RunMessageLoop() {
    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1) return 1;
        PumpOne(msg);
    }
    return static_cast<int>(msg.wParam);
}

void EndProgram(UINT exitCode) { ExitProcess(exitCode); }

std::wstring SystemErrorText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result = n && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' ||
                               result.back() == L' ' || result.back() == L'.')) {
        result.pop_back();
    }
    if (result.empty()) result = L"system error " + std::to_wstring(code);
    return result;
}

void ReportErrorAndEnd(int number, const std::wstring& description) {
    const std::wstring text = L"Error " + std::to_wstring(number) + L": " + description;
    MessageBoxW(nullptr, text.c_str(), L"Kivo Duvizu2",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
    EndProgram(number > 0 ? static_cast<UINT>(number) : 1u);
}

}  // namespace kivo::forms

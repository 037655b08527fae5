// The form's life and its dispatch: the window made from a layout, its
// controls made in tab order, and the messages handed to the form's events.
#include "forms/form_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>

#include "forms/form_internal_win32.h"

namespace kivo::forms {
namespace {

using internal::Instance;
using internal::kFirstControlId;

constexpr wchar_t kFormClass[] = L"KivoForm";
constexpr wchar_t kOwnerClass[] = L"KivoOwner";

int g_liveForms = 0;
std::vector<HWND> g_formWindows;  // for keyboard navigation in the loop

int ScreenDpi(HDC screen) {
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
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

void RegisterClasses(WNDPROC formProc) {
    static bool done = false;
    if (done) return;
    done = true;
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);

    WNDCLASSW wc{};
    wc.lpfnWndProc = formProc;
    wc.hInstance = Instance();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kFormClass;
    RegisterClassW(&wc);
}

// The layouts were designed for 8.25 pt "MS Sans Serif", one line of it
// kOneLineTwips high. That face is a bitmap one: it comes in a few sizes only,
// and past the largest (at 168 DPI and up with Wine's own fonts) its lines no
// longer grow with the layout's. There a scalable face of the same design
// takes its place, sized to the layout's line: "Microsoft Sans Serif" where it
// is installed (Windows), else Tahoma (which Wine ships, and Windows too).
constexpr wchar_t kDesignFace[] = L"MS Sans Serif";
constexpr const wchar_t* kScalableFaces[] = {L"Microsoft Sans Serif", L"Tahoma"};

struct FaceChoice {
    const wchar_t* face;
    int height;  // as CreateFont takes it: < 0 the characters' height, > 0 the line's
};

HFONT MakeFont(const FaceChoice& choice, bool bold) {
    return CreateFontW(choice.height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, choice.face);
}

int CALLBACK NoteScalableFace(const LOGFONTW*, const TEXTMETRICW*, DWORD type, LPARAM found) {
    if (!(type & TRUETYPE_FONTTYPE)) return 1;  // a bitmap or vector face: go on looking
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// True when a scalable face of exactly that name is installed (a substitute
// that merely answers to the name does not count).
bool IsScalableFaceInstalled(HDC dc, const wchar_t* face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    EnumFontFamiliesExW(dc, &wanted, NoteScalableFace, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// The face and size of the form's text at `dpi`, as `screen` shows it.
FaceChoice ChooseFace(int dpi, HDC screen) {
    // 8.25 pt: the characters' height in pixels.
    const FaceChoice design{kDesignFace, -MulDiv(825, dpi, 72 * 100)};
    win32::GdiObject<HFONT> font(MakeFont(design, false));
    if (!screen || !font) return design;
    TEXTMETRICW tm{};
    {
        win32::ScopedSelect select(screen, font.get());
        if (!GetTextMetricsW(screen, &tm)) return design;
    }
    // A scalable face (whatever answered to the name), or a bitmap size
    // whose line is the layout's to a pixel, is kept.
    const int line = TwipsToPixels(internal::kOneLineTwips, dpi);
    if ((tm.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE)) ||
        std::abs(tm.tmHeight - line) <= 1) {
        return design;
    }
    for (const wchar_t* face : kScalableFaces) {
        if (IsScalableFaceInstalled(screen, face)) return {face, line};
    }
    return design;
}

// "KivoTimer:Timer1", or "KivoTimer:Timer1(2)" in a control array.
std::wstring TimerPropertyName(const ControlSpec& c) {
    std::wstring name = L"KivoTimer:" + std::wstring(c.name.begin(), c.name.end());
    if (c.index >= 0) name += L"(" + std::to_wstring(c.index) + L")";
    return name;
}

}  // namespace

namespace internal {

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

bool ForwardToForm(MSG& msg) {
    for (HWND form : g_formWindows) {
        if (IsWindow(form) && IsDialogMessageW(form, &msg)) return true;
    }
    return false;
}

}  // namespace internal

Form::Form(const FormSpec& spec) : spec_(spec) {}

Form::~Form() { Unload(); }

bool Form::Load() {
    if (hwnd_) return true;
    RegisterClasses(&Form::WndProc);
    // One memory DC, like the screen, for everything the load measures: a
    // window's DC is reset when it is handed back, which under Wine costs a
    // dozen server calls each time.
    win32::MemoryDC measure(nullptr);
    dpi_ = ScreenDpi(measure.get());
    const FaceChoice face = ChooseFace(dpi_, measure.get());
    font_.reset(MakeFont(face, false));
    boldFont_.reset(MakeFont(face, true));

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
    // The form binds itself to its window at WM_NCCREATE (see WndProc), so it
    // sees every message from then on; CW_USEDEFAULT leaves the position to
    // Windows.
    if (!CreateWindowExW(exStyle, kFormClass, caption.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                         r.right - r.left, r.bottom - r.top, HiddenOwner(), nullptr, Instance(),
                         this)) {
        hwnd_ = nullptr;  // bound at WM_NCCREATE to a window that never came to be
        return false;
    }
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
        controls_.push_back(Live{c, nullptr, c->backColor, {}, {}, nullptr});
    }
    int id = kFirstControlId;
    for (Live& live : controls_) {
        if (live.spec->kind == Kind::Timer) {
            SetPropW(hwnd_, TimerPropertyName(*live.spec).c_str(),
                     reinterpret_cast<HANDLE>(static_cast<INT_PTR>(id)));
        }
        CreateControl(live, id++, measure.get());
    }
    OnLoad();
    return true;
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

void Form::PaintLines(HDC dc) {
    win32::GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT)));
    win32::ScopedSelect sel(dc, pen.get());
    for (const ControlSpec& c : spec_.controls) {
        if (c.kind != Kind::Line) continue;
        MoveToEx(dc, Px(c.left), Px(c.top), nullptr);
        LineTo(dc, Px(c.line.x2), Px(c.line.y2));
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
                    RemovePropW(hwnd_, TimerPropertyName(*controls_[i].spec).c_str());
                }
            }
            // A window whose creation failed was never counted: it ends no loop.
            const bool counted = std::erase(g_formWindows, hwnd_) != 0;
            hwnd_ = nullptr;
            if (counted && --g_liveForms == 0) PostQuitMessage(0);
            return 0;
        }
        default:
            break;
    }
    return HandleMessage(msg, wp, lp);
}

LRESULT CALLBACK Form::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        form->hwnd_ = hwnd;
    }
    // Messages before WM_NCCREATE (WM_GETMINMAXINFO) find no form yet.
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form || form->hwnd_ != hwnd) return DefWindowProcW(hwnd, msg, wp, lp);
    return form->Dispatch(msg, wp, lp);
}

void PublishStartCursor(HWND hwnd, POINT start) {
    SetPropW(hwnd, L"KivoStartCursorX", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(start.x)));
    SetPropW(hwnd, L"KivoStartCursorY", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(start.y)));
}

}  // namespace kivo::forms

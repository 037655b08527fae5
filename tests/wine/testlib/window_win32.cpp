// Finding windows and controls of any process and driving them as a user would.
#include "testlib.h"
// After <windows.h>, which testlib.h brings.
#include <commctrl.h>

namespace kivo::test {

namespace {

// Messages to another thread go with a limit, so a hung program fails the test
// instead of hanging it.
constexpr UINT kSendTimeoutMs = 5000;

// Gives only the message's result: on timeout or failure the result stays 0 and *ok, when asked
// for, is false.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* ok = nullptr) {
    DWORD_PTR result = 0;
    LRESULT r = SendMessageTimeoutW(hwnd, msg, wp, lp, SMTO_NORMAL, kSendTimeoutMs, &result);
    if (ok) *ok = r != 0;
    return static_cast<LRESULT>(result);
}

// An empty want matches anything; otherwise the text must equal want as shown or with its mnemonic
// marks removed, e.g. want "Sound" matches "&Sound". Case counts.
bool SameText(const std::wstring& want, const std::wstring& have) {
    return want.empty() || have == want || StripMnemonic(have) == want;
}

bool SameClass(const std::wstring& want, const std::wstring& have) {
    return want.empty() || lstrcmpiW(want.c_str(), have.c_str()) == 0;
}

// The caption as the system keeps it: no message to the window, so a window of a
// busy program cannot hold a search up.
std::wstring Caption(HWND hwnd) {
    // Captions longer than the buffer come back cut short; a failure gives an empty string.
    wchar_t buf[1024];
    int n = InternalGetWindowText(hwnd, buf, 1024);
    return std::wstring(buf, n > 0 ? n : 0);
}

struct EnumState {
    DWORD pid;
    bool visibleOnly;
    std::vector<HWND>* out;
};

// Always returns TRUE, so every top-level window is visited and the z-order of EnumWindows is
// kept.
BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<EnumState*>(lp);
    if (s->visibleOnly && !IsWindowVisible(hwnd)) return TRUE;
    if (s->pid != 0 && WindowPid(hwnd) != s->pid) return TRUE;
    s->out->push_back(hwnd);
    return TRUE;
}

// Walks the children in z-order with GW_CHILD and GW_HWNDNEXT. WindowText sends messages to each
// child, so a listing waits up to the send limit for each control that does not answer.
void CollectControls(HWND top, HWND parent, bool recursive, std::vector<ControlInfo>& out) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        ControlInfo c;
        c.hwnd = child;
        c.parent = parent;
        c.className = ClassName(child);
        c.text = WindowText(child);
        GetWindowRect(child, &c.rect);
        // The rectangle's two corners are mapped from screen pixels into the client pixels of top,
        // the window first asked about, even for controls nested in frames.
        MapWindowPoints(HWND_DESKTOP, top, reinterpret_cast<POINT*>(&c.rect), 2);
        c.style = GetWindowLongW(child, GWL_STYLE);
        c.exStyle = GetWindowLongW(child, GWL_EXSTYLE);
        c.enabled = IsWindowEnabled(child) != 0;
        c.visible = (c.style & WS_VISIBLE) != 0;
        c.id = GetDlgCtrlID(child);
        out.push_back(c);
        // Depth first: a child's own children are listed right after it and before its next
        // sibling.
        if (recursive) CollectControls(top, child, true, out);
    }
}

// Key-message lParam: repeat count 1, the scan code, the extended-key flag for the
// keys that sit outside the main block, and for key-up the previous-state and
// transition bits.
LPARAM KeyLParam(UINT vk, bool up) {
    UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    LPARAM lp = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
    switch (vk) {
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
        case VK_INSERT:
        case VK_DELETE:
            // Bit 24 marks the extended keys, so a control can tell the arrow keys from the
            // numeric keypad.
            lp |= 1 << 24;
            break;
        default:
            break;
    }
    // Bits 30 and 31: the key was down before and is now being released.
    if (up) lp |= 0xC0000000;
    return lp;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Windows

std::vector<HWND> TopLevelWindows(DWORD pid, bool visibleOnly) {
    std::vector<HWND> out;
    EnumState s{pid, visibleOnly, &out};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&s));
    return out;
}

HWND FindTopLevelWindow(DWORD pid, const std::wstring& caption, const std::wstring& className,
                        bool visibleOnly) {
    for (HWND hwnd : TopLevelWindows(pid, visibleOnly)) {
        if (!SameClass(className, ClassName(hwnd))) continue;
        // Captions are compared exactly, with no mnemonic stripping, and read without messages, so
        // a hung window cannot stall the search.
        if (!caption.empty() && Caption(hwnd) != caption) continue;
        return hwnd;
    }
    return nullptr;
}

HWND WaitForWindow(DWORD pid, const std::wstring& caption, const std::wstring& className,
                   DWORD timeoutMs, bool visibleOnly) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            // found holds the last poll's result, so WaitUntil's final check also settles what is
            // returned: nullptr after a timeout unless that last look found the window.
            found = FindTopLevelWindow(pid, caption, className, visibleOnly);
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

std::wstring WindowText(HWND hwnd) {
    bool ok = false;
    LRESULT len = Send(hwnd, WM_GETTEXTLENGTH, 0, 0, &ok);
    if (ok && len >= 0) {
        // One more character for the terminating NUL: WM_GETTEXT takes the buffer size with the
        // NUL counted and copies at most size - 1 characters.
        std::wstring text(static_cast<size_t>(len) + 1, L'\0');
        LRESULT got =
            Send(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), &ok);
        // The reply must fit the buffer; a window whose text grew after WM_GETTEXTLENGTH is cut to
        // the first answer's length.
        if (ok && got >= 0 && static_cast<size_t>(got) < text.size()) {
            text.resize(static_cast<size_t>(got));
            return text;
        }
    }
    return Caption(hwnd);  // no answer: a busy program
}

std::wstring ClassName(HWND hwnd) {
    wchar_t buf[256];
    int n = GetClassNameW(hwnd, buf, 256);
    return std::wstring(buf, n > 0 ? n : 0);
}

DWORD WindowPid(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

SIZE ClientSize(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    // A failed GetClientRect leaves the rectangle zero, giving a size of 0 x 0.
    return SIZE{r.right - r.left, r.bottom - r.top};
}

RECT ScreenRect(HWND hwnd) {
    RECT r{};
    // On failure the rectangle stays zero, and a capture of it comes back empty.
    GetWindowRect(hwnd, &r);
    return r;
}

HANDLE GetWindowProp(HWND hwnd, const std::wstring& name) { return GetPropW(hwnd, name.c_str()); }

// ---------------------------------------------------------------------------------------------
// Controls

std::vector<ControlInfo> ListControls(HWND parent, bool recursive) {
    std::vector<ControlInfo> out;
    // The parent is also the window whose client pixels the rectangles use.
    CollectControls(parent, parent, recursive, out);
    return out;
}

HWND FindControl(HWND parent, const std::wstring& className, const std::wstring& text) {
    // Searches depth first in z-order and returns the first match, so a control earlier in the tab
    // order wins over a later one with the same class and text.
    for (const ControlInfo& c : ListControls(parent, true)) {
        if (SameClass(className, c.className) && SameText(text, c.text)) return c.hwnd;
    }
    return nullptr;
}

std::vector<ControlInfo> ControlsOfClass(HWND parent, const std::wstring& className) {
    std::vector<ControlInfo> out;
    for (ControlInfo& c : ListControls(parent, true)) {
        if (SameClass(className, c.className)) out.push_back(std::move(c));
    }
    return out;
}

std::wstring StripMnemonic(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&') {
            // "&&" becomes one '&'; a single '&' is dropped, a trailing one too. "R&&D": the '&'
            // at index 1 sees another at 2, appends it and skips to 'D'.
            if (i + 1 < text.size() && text[i + 1] == L'&') out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

// Uses the caller's limit, not the short send limit; true only when the click was delivered and
// handled in time.
bool ClickAndWait(HWND button, DWORD timeoutMs) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

// A button that does not answer within the limit reads as 0, BST_UNCHECKED.
int CheckState(HWND button) { return static_cast<int>(Send(button, BM_GETCHECK, 0, 0)); }

TrackbarInfo ReadTrackbar(HWND tb) {
    TrackbarInfo t;
    t.pos = static_cast<int>(Send(tb, TBM_GETPOS, 0, 0));
    t.min = static_cast<int>(Send(tb, TBM_GETRANGEMIN, 0, 0));
    t.max = static_cast<int>(Send(tb, TBM_GETRANGEMAX, 0, 0));
    t.lineSize = static_cast<int>(Send(tb, TBM_GETLINESIZE, 0, 0));
    t.pageSize = static_cast<int>(Send(tb, TBM_GETPAGESIZE, 0, 0));
    t.numTics = static_cast<int>(Send(tb, TBM_GETNUMTICS, 0, 0));
    t.vertical = (GetWindowLongW(tb, GWL_STYLE) & TBS_VERT) != 0;
    // The count includes the ticks at both ends; TBM_GETTIC numbers only those between.
    if (t.numTics > 2) {
        // The first tick between the ends, minus the range start: a range of 0 to 100 with a tick
        // every 10 reports 11 ticks and a first inner tick at 10, giving 10.
        t.tickSpacing = static_cast<int>(Send(tb, TBM_GETTIC, 0, 0)) - t.min;
    } else if (t.numTics == 2) {
        // Only the end ticks exist, so they are the whole range apart.
        t.tickSpacing = t.max - t.min;
    }
    return t;
}

void SetTrackbarPos(HWND tb, int pos) {
    Send(tb, TBM_SETPOS, TRUE, pos);
    pos = static_cast<int>(Send(tb, TBM_GETPOS, 0, 0));  // clamped to the range
    const UINT msg = (GetWindowLongW(tb, GWL_STYLE) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    HWND parent = GetParent(tb);
    // Only TB_THUMBPOSITION carries a position in the high word; the parent gets the clamped one,
    // e.g. 10 when 15 was asked of a range of 0 to 10.
    Send(parent, msg, MAKEWPARAM(TB_THUMBPOSITION, pos), reinterpret_cast<LPARAM>(tb));
    Send(parent, msg, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(tb));
}

void MoveTrackbarByKeys(HWND tb, int steps) {
    // Focus first so the trackbar treats the keys as a user's; the keys themselves are posted to
    // the trackbar whether the focus came or not.
    FocusControl(tb);
    const bool vertical = (GetWindowLongW(tb, GWL_STYLE) & TBS_VERT) != 0;
    const UINT up = vertical ? VK_UP : VK_LEFT;
    const UINT down = vertical ? VK_DOWN : VK_RIGHT;
    // Runs |steps| times; zero steps posts nothing. A vertical bar gets the up and down arrows.
    for (int i = 0; i < (steps < 0 ? -steps : steps); ++i) PressKey(tb, steps < 0 ? up : down);
}

std::vector<std::wstring> ComboItems(HWND combo) {
    std::vector<std::wstring> items;
    int count = static_cast<int>(Send(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LRESULT len = Send(combo, CB_GETLBTEXTLEN, i, 0);
        // CB_ERR (-1) for an index that vanished meanwhile is treated as an empty item.
        if (len < 0) len = 0;
        std::wstring text(static_cast<size_t>(len) + 1, L'\0');
        LRESULT got = Send(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        // Only a reply between 1 and the announced length is kept; anything else, an empty item
        // included, gives an empty string.
        text.resize(got > 0 && got <= len ? static_cast<size_t>(got) : 0);
        items.push_back(text);
    }
    return items;
}

int ComboSelection(HWND combo) { return static_cast<int>(Send(combo, CB_GETCURSEL, 0, 0)); }

bool SelectComboItem(HWND combo, int index) {
    // CB_SETCURSEL answers with the new selection, or CB_ERR for an index past the end.
    if (Send(combo, CB_SETCURSEL, index, 0) != index) return false;
    // CB_SETCURSEL does not notify the parent itself, so the change a user's pick would cause is
    // sent here by hand.
    Send(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
         reinterpret_cast<LPARAM>(combo));
    return true;
}

bool SelectComboText(HWND combo, const std::wstring& text) {
    std::vector<std::wstring> items = ComboItems(combo);
    for (size_t i = 0; i < items.size(); ++i) {
        // Exact, case-sensitive comparison; with duplicate texts the first one is selected.
        if (items[i] == text) return SelectComboItem(combo, static_cast<int>(i));
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Keyboard

void PressKey(HWND target, UINT vk) {
    // Posted, so the keys wait in the target thread's queue and this returns before they are
    // handled.
    PostMessageW(target, WM_KEYDOWN, vk, KeyLParam(vk, false));
    PostMessageW(target, WM_KEYUP, vk, KeyLParam(vk, true));
}

bool SendKeyInput(UINT vk) {
    INPUT in[2]{};
    for (int i = 0; i < 2; ++i) {
        in[i].type = INPUT_KEYBOARD;
        in[i].ki.wVk = static_cast<WORD>(vk);
        in[i].ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    }
    // Both events carry the same key and scan code; only the second is a release. True only when
    // both were injected.
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, in, sizeof(INPUT)) == 2;
}

bool FocusControl(HWND control) {
    const DWORD target = GetWindowThreadProcessId(control, nullptr);
    const DWORD self = GetCurrentThreadId();
    // SetFocus acts only on windows of a thread whose input is joined with ours; on a
    // loaded machine the other thread may not have taken the foreground yet, so try
    // again for a while.
    return WaitUntil(
        [&] {
            // A thread cannot attach to itself, so our own controls get SetFocus alone.
            const bool attached = target != self && AttachThreadInput(self, target, TRUE);
            SetFocus(control);
            const bool focused = GetFocus() == control;
            // Detached after each try so the two threads' input does not stay joined.
            if (attached) AttachThreadInput(self, target, FALSE);
            return focused;
        },
        5000, 50);
}

bool BringToForeground(HWND hwnd, DWORD timeoutMs) {
    return WaitUntil(
        [&] {
            // Checked before and after the request, so a window already in front costs nothing and
            // one that arrives late is caught on a later poll every 50 ms.
            if (GetForegroundWindow() == hwnd) return true;
            SetForegroundWindow(hwnd);
            return GetForegroundWindow() == hwnd;
        },
        timeoutMs, 50);
}

// ---------------------------------------------------------------------------------------------
// Message boxes

namespace {

// A message box is a "#32770" window holding its text (a static with id 0xFFFF), maybe
// an icon, and buttons, and nothing else; a dialog of ours has other controls too.
bool IsMessageBox(HWND hwnd) {
    // The class must be "#32770" exactly, and the text control must be there.
    if (ClassName(hwnd) != L"#32770" || !GetDlgItem(hwnd, 0xFFFF)) return false;
    bool button = false;
    for (const ControlInfo& c : ListControls(hwnd)) {
        if (SameClass(L"Button", c.className)) {
            button = true;
        } else if (!SameClass(L"Static", c.className)) {
            return false;
        }
    }
    return button;
}

}  // namespace

HWND WaitForMessageBox(DWORD pid, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            // Only visible windows count, taken in z-order, so the topmost box of pid is returned.
            for (HWND hwnd : TopLevelWindows(pid, true)) {
                if (IsMessageBox(hwnd)) {
                    found = hwnd;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

std::wstring MessageBoxText(HWND box) {
    HWND text = GetDlgItem(box, 0xFFFF);
    // A box without its text control gives an empty message.
    return text ? WindowText(text) : std::wstring();
}

bool PressButton(HWND box, const std::wstring& caption) {
    for (const ControlInfo& c : ListControls(box)) {
        // Both captions lose their marks, so "Yes" finds "&Yes"; only the box's direct children
        // are searched.
        if (SameClass(L"Button", c.className) && StripMnemonic(c.text) == StripMnemonic(caption)) {
            // Posted, so true means the click was queued, not that the box has closed.
            Click(c.hwnd);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Cursor

bool MoveCursor(int x, int y) {
    // Waits with the default limit until the position reads back, so the next step sees the cursor
    // where it was put.
    SetCursorPos(x, y);
    return WaitUntil([&] {
        POINT p = CursorPos();
        return p.x == x && p.y == y;
    });
}

POINT CursorPos() {
    POINT p{};
    // A failed read leaves (0, 0).
    GetCursorPos(&p);
    return p;
}

}  // namespace kivo::test

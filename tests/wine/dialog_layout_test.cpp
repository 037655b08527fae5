// The settings dialog as the real program ("Kivo Duvizu2.scr /c") lays it
// out: the window, every control's class, text, place, state and settings,
// the tab order and the colours a user sees. Places are checked at 96 DPI
// against the dialog's design in twips.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "forms/layout.h"
#include "testlib/testlib.h"
// After <windows.h>, which testlib.h brings.
#include <commctrl.h>

namespace kivo {
namespace {

using test::ControlInfo;

using test::ScrPath;

constexpr wchar_t kButton[] = L"Button";
constexpr wchar_t kStatic[] = L"Static";
constexpr wchar_t kTrackbar[] = TRACKBAR_CLASSW;
constexpr wchar_t kCombo[] = L"ComboBox";

struct Twips {
    int left, top, width, height;
};

int Px(int twips) { return forms::TwipsToPixels(twips, 96); }

// Within one pixel of the design; an auto-sized label is as wide as its text.
void ExpectPlace(const RECT& r, const Twips& t, std::optional<int> width = std::nullopt) {
    EXPECT_NEAR(r.left, Px(t.left), 1);
    EXPECT_NEAR(r.top, Px(t.top), 1);
    EXPECT_NEAR(r.right - r.left, width ? *width : Px(t.width), 1);
    EXPECT_NEAR(r.bottom - r.top, Px(t.height), 1);
}

// The width of a text in the dialog's 8.25 pt "MS Sans Serif" at 96 DPI.
int TextWidth(const std::wstring& text, bool bold) {
    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontW(-MulDiv(825, 96, 7200), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

// The dialog face colour as a screen capture gives it (0x00RRGGBB).
uint32_t FaceRgb() {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    return (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
}

// One dialog for the whole suite: the layout does not change while it is open.
class DialogLayout : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir(L"dialog layout");
        install_ = new test::InstallDirScope(dir_->path());
        process_ = new test::Process(test::Start(ScrPath(), L"/c"));
        ASSERT_TRUE(*process_) << process_->startError();
        dialog_ = test::WaitForWindow(process_->pid(), L"Kivo Dovuvo", L"", test::kDefaultTimeoutMs,
                                      true);
        ASSERT_NE(dialog_, nullptr);
        controls_ = new std::vector<ControlInfo>(test::ListControls(dialog_));
        // The picture reaches the screen once the program idles in its loop.
        WaitForInputIdle(process_->handle(), test::kDefaultTimeoutMs);
    }
    static void TearDownTestSuite() {
        if (dialog_) PostMessageW(dialog_, WM_CLOSE, 0, 0);
        if (*process_) {
            EXPECT_TRUE(test::WaitExit(*process_));
        }
        delete controls_;
        delete process_;
        delete install_;
        delete dir_;
    }
    void SetUp() override {
        ASSERT_NE(dialog_, nullptr);
        ASSERT_GE(controls_->size(), 14u);
    }
    // The control of that class and text; fails the test when there is none.
    static const ControlInfo& Find(const std::wstring& cls, const std::wstring& text) {
        for (const ControlInfo& c : *controls_) {
            if (lstrcmpiW(c.className.c_str(), cls.c_str()) == 0 && c.text == text) return c;
        }
        ADD_FAILURE() << "no " << test::ToUtf8(cls) << " \"" << test::ToUtf8(text) << "\"";
        static const ControlInfo kNone{};
        return kNone;
    }

    static test::TempDir* dir_;
    static test::InstallDirScope* install_;
    static test::Process* process_;
    static HWND dialog_;
    static std::vector<ControlInfo>* controls_;
};

test::TempDir* DialogLayout::dir_ = nullptr;
test::InstallDirScope* DialogLayout::install_ = nullptr;
test::Process* DialogLayout::process_ = nullptr;
HWND DialogLayout::dialog_ = nullptr;
std::vector<ControlInfo>* DialogLayout::controls_ = nullptr;

TEST_F(DialogLayout, WindowIsAFixedDialogOutOfTheTaskbar) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(dpi, 96) << "the places below are for 96 DPI";

    EXPECT_EQ(test::WindowText(dialog_), L"Kivo Dovuvo");
    const LONG style = GetWindowLongW(dialog_, GWL_STYLE);
    const LONG exStyle = GetWindowLongW(dialog_, GWL_EXSTYLE);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU) << "close box";
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
    // An owned window without WS_EX_APPWINDOW gets no taskbar button.
    EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
    EXPECT_NE(GetWindow(dialog_, GW_OWNER), nullptr);

    const SIZE client = test::ClientSize(dialog_);
    EXPECT_EQ(client.cx, 353);
    EXPECT_EQ(client.cy, 568);

    // The icon the window carries is the program's own 32 x 32 one. (A window's
    // icon handle cannot be asked for across processes under Wine.)
    HMODULE scr = LoadLibraryExW(ScrPath().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(scr, nullptr);
    HICON icon = static_cast<HICON>(LoadImageW(scr, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(icon, nullptr) << "no 32 x 32 icon";
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 32);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    FreeLibrary(scr);
}

struct FocusCase {
    const wchar_t* cls;
    const wchar_t* text;
    Twips place;
};

// The controls that take the focus come first among the children, in tab
// order (which is the order Tab visits them), and the dialog opens on "OK".
TEST_F(DialogLayout, TabOrderAndPlacesOfTheControlsThatTakeTheFocus) {
    const FocusCase cases[] = {
        {kButton, L"OK", {3960, 7920, 1215, 495}},
        {kTrackbar, L"", {0, 2640, 2415, 555}},
        {kButton, L"Sound", {4200, 7080, 975, 495}},
        {kButton, L"Cancel", {2520, 7920, 1215, 495}},
        {kTrackbar, L"", {2760, 2640, 2295, 555}},
        {kTrackbar, L"", {2880, 4200, 2175, 555}},
        {kButton, L"Screen Shake", {2640, 7080, 1335, 495}},
        {kTrackbar, L"", {120, 5760, 2415, 555}},
        {kButton, L"Constant Speed ", {1080, 6600, 1455, 255}},
        {kTrackbar, L"", {120, 3840, 2415, 555}},
        {kButton, L"Same Size", {1080, 4800, 1215, 255}},
        {kButton, L"Random Colors", {2760, 6360, 1815, 495}},
        {kButton, L"Force Different Resolution", {120, 7080, 2175, 495}},
        {kCombo, L"", {120, 7680, 2175, 315}},
    };
    std::vector<ControlInfo> tabStops;
    for (const ControlInfo& c : *controls_) {
        if (c.style & WS_TABSTOP) tabStops.push_back(c);
    }
    ASSERT_EQ(tabStops.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const FocusCase& want = cases[i];
        const ControlInfo& c = (*controls_)[i];
        SCOPED_TRACE(testing::Message() << "tab stop " << i << ": " << test::ToUtf8(want.text));
        EXPECT_EQ(c.hwnd, tabStops[i].hwnd) << "a control without a tab stop comes first";
        EXPECT_EQ(lstrcmpiW(c.className.c_str(), want.cls), 0) << test::ToUtf8(c.className);
        EXPECT_EQ(c.text, want.text);
        EXPECT_TRUE(c.enabled);
        EXPECT_TRUE(c.visible);
        ExpectPlace(c.rect, want.place);
        if (c.className == kButton && c.text != L"OK" && c.text != L"Cancel") {
            EXPECT_EQ(c.style & BS_TYPEMASK, BS_3STATE) << "a check box with three states";
            EXPECT_EQ(test::CheckState(c.hwnd), BST_UNCHECKED);
        }
    }
    // Neither button is a dialog default: Enter and Escape have no target.
    EXPECT_EQ(GetDlgItem(dialog_, IDOK), nullptr);
    EXPECT_EQ(GetDlgItem(dialog_, IDCANCEL), nullptr);

    GUITHREADINFO gui{sizeof(gui)};
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(dialog_, nullptr), &gui));
    EXPECT_EQ(gui.hwndFocus, (*controls_)[0].hwnd) << "the focus is not on OK";
}

TEST_F(DialogLayout, SlidersHaveTheirRangesStepsAndTicks) {
    struct Case {
        int min, max, pos, small, large, tick;
    } cases[] = {
        {1, 50, 1, 1, 5, 2}, {0, 360, 1, 1, 72, 20}, {0, 30, 0, 1, 6, 2},
        {1, 10, 1, 1, 3, 2}, {1, 5, 1, 1, 72, 1},
    };
    const std::vector<ControlInfo> sliders = test::ControlsOfClass(dialog_, kTrackbar);
    ASSERT_EQ(sliders.size(), 5u);
    for (size_t i = 0; i < sliders.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "sldrate(" << i << ")");
        const Case& want = cases[i];
        const test::TrackbarInfo t = test::ReadTrackbar(sliders[i].hwnd);
        EXPECT_EQ(t.min, want.min);
        EXPECT_EQ(t.max, want.max);
        EXPECT_EQ(t.pos, want.pos);
        EXPECT_EQ(t.lineSize, want.small);
        EXPECT_EQ(t.pageSize, want.large);
        EXPECT_EQ(t.tickSpacing, want.tick);
        // Ticks from the start every `tick` positions, and one at the end.
        const int span = want.max - want.min;
        EXPECT_EQ(t.numTics, span / want.tick + 1 + (span % want.tick ? 1 : 0));
        EXPECT_FALSE(t.vertical);
        const LONG style = sliders[i].style;
        EXPECT_TRUE(style & TBS_AUTOTICKS);
        EXPECT_FALSE(style & (TBS_NOTICKS | TBS_TOP | TBS_BOTH)) << "ticks below the track only";
    }
}

struct LabelCase {
    const wchar_t* text;
    Twips place;  // width 0: sized to its text
    bool bold;
    bool centred;
};

TEST_F(DialogLayout, LabelsHeadingsAndTheirPlaces) {
    const LabelCase cases[] = {
        {L"Kivo Duvizu2 by the Kivo team", {0, 1680, 0, 195}, false, false},
        {L"kivo.example", {0, 1920, 0, 195}, false, false},
        {L"kivo.example/comets", {1560, 1920, 0, 195}, false, false},
        {L"Number of Dovuvo", {120, 2400, 2400, 195}, true, false},
        {L"Trail Color  (Disabled)", {2640, 5280, 1410, 435}, true, true},
        {L"Leave Marks behind", {2880, 2280, 2175, 435}, true, false},
        {L"Fires After Impact", {3000, 3600, 1920, 435}, true, false},
        {L"Dozod Speed", {240, 5280, 1665, 435}, true, false},
        {L"Dozod Sizes", {120, 3600, 2475, 195}, true, false},
        {L"Dozod Color  (Disabled)", {3840, 5280, 1560, 435}, true, true},
        {L"Low", {240, 3240, 0, 195}, false, false},
        {L"High", {2040, 3240, 0, 195}, false, false},
        {L"Small", {240, 4440, 0, 195}, false, false},
        {L"Large", {2160, 4440, 0, 195}, false, false},
        {L"Slow", {120, 6360, 0, 195}, false, false},
        {L"Fast", {2160, 6360, 0, 195}, false, false},
    };
    for (const LabelCase& want : cases) {
        SCOPED_TRACE(test::ToUtf8(want.text));
        const ControlInfo& c = Find(kStatic, want.text);
        if (!c.hwnd) continue;
        EXPECT_TRUE(c.enabled);
        EXPECT_FALSE(c.style & WS_TABSTOP);
        // One-line labels never wrap a word out of sight.
        const LONG leftStyle = want.place.height < 2 * 195 ? SS_LEFTNOWORDWRAP : SS_LEFT;
        EXPECT_EQ(c.style & SS_TYPEMASK, want.centred ? SS_CENTER : leftStyle);
        ExpectPlace(
            c.rect, want.place,
            want.place.width ? std::nullopt : std::optional<int>(TextWidth(want.text, want.bold)));
    }
    // "None" and "Seconds" appear twice, under the marks and the fires sliders.
    struct Twin {
        const wchar_t* text;
        Twips first, second;
    } twins[] = {{L"None", {2880, 3240, 0, 195}, {2880, 4800, 0, 195}},
                 {L"Seconds", {4320, 3240, 0, 195}, {4440, 4800, 0, 195}}};
    for (const Twin& twin : twins) {
        SCOPED_TRACE(test::ToUtf8(twin.text));
        std::vector<RECT> found;
        for (const ControlInfo& c : *controls_) {
            if (c.className == kStatic && c.text == twin.text) found.push_back(c.rect);
        }
        ASSERT_EQ(found.size(), 2u);
        if (found[0].top > found[1].top) std::swap(found[0], found[1]);
        const int width = TextWidth(twin.text, false);
        ExpectPlace(found[0], twin.first, width);
        ExpectPlace(found[1], twin.second, width);
    }
    // Headings are bold: the ink of a one-line heading is as wide as its text
    // in the bold font, clearly wider than in the regular one.
    const wchar_t kHeading[] = L"Dozod Sizes";
    const test::ScreenImage heading =
        test::CaptureScreen(test::ScreenRect(Find(kStatic, kHeading).hwnd));
    const uint32_t face = FaceRgb();
    int inkRight = 0;
    for (int y = 0; y < heading.height; ++y) {
        for (int x = 0; x < heading.width; ++x) {
            if (heading.at(x, y) != face) inkRight = std::max(inkRight, x + 1);
        }
    }
    const int bold = TextWidth(kHeading, true), regular = TextWidth(kHeading, false);
    ASSERT_GT(bold - regular, 4);
    EXPECT_NEAR(inkRight, bold, 2);
}

// The swatches, the banner and the label colours, as they reach the screen.
TEST_F(DialogLayout, SwatchesBannerAndColoursOnScreen) {
    std::vector<ControlInfo> swatches;
    for (const ControlInfo& c : *controls_) {
        if (c.className == kStatic && c.text.empty()) swatches.push_back(c);
    }
    ASSERT_EQ(swatches.size(), 2u);
    const Twips places[] = {{3000, 5760, 495, 375}, {4440, 5760, 495, 375}};
    for (size_t i = 0; i < swatches.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "Label6" : "Label7");
        const ControlInfo& s = swatches[i];
        ExpectPlace(s.rect, places[i]);
        EXPECT_FALSE(s.enabled);
        EXPECT_TRUE(s.style & WS_BORDER);
        EXPECT_TRUE(s.style & SS_NOTIFY);
        const RECT r = test::ScreenRect(s.hwnd);
        test::ScreenImage image;
        test::WaitUntil([&] {
            image = test::CaptureScreen(r);
            return image.width > 4 && image.at(image.width / 2, image.height / 2) == 0xFF8000u;
        });
        ASSERT_GT(image.width, 4);
        EXPECT_EQ(image.at(image.width / 2, image.height / 2), 0xFF8000u) << "orange inside";
        EXPECT_NE(image.at(0, 0), 0xFF8000u) << "a border around it";
    }

    const std::vector<ControlInfo> images = test::ControlsOfClass(dialog_, L"KivoImage");
    ASSERT_EQ(images.size(), 1u);
    ExpectPlace(images[0].rect, {0, 0, 5325, 1680});
    EXPECT_TRUE(images[0].style & WS_BORDER);
    // The banner is drawn: its middle is not the plain dialog face.
    const test::ScreenImage banner = test::CaptureScreen(test::ScreenRect(images[0].hwnd));
    ASSERT_GT(banner.width, 100);
    int plain = 0;
    const uint32_t faceRgb = FaceRgb();
    for (int x = 20; x < banner.width - 20; x += 7)
        plain += banner.at(x, banner.height / 2) == faceRgb;
    EXPECT_LT(plain, 5) << "no banner picture";

    // Text colours: navy credit, red web addresses.
    struct Ink {
        const wchar_t* text;
        uint32_t rgb;
    } inks[] = {{L"Kivo Duvizu2 by the Kivo team", 0x000080},
                {L"kivo.example", 0xFF0000},
                {L"kivo.example/comets", 0xFF0000}};
    for (const Ink& ink : inks) {
        SCOPED_TRACE(test::ToUtf8(ink.text));
        const test::ScreenImage text =
            test::CaptureScreen(test::ScreenRect(Find(kStatic, ink.text).hwnd));
        bool found = false;
        for (uint32_t p : text.pixels) found = found || p == ink.rgb;
        EXPECT_TRUE(found);
    }

    // The grid lines: the vertical one at x 2640 from the rule at 2160 down to 6960.
    POINT origin{0, 0};
    ClientToScreen(dialog_, &origin);
    const test::ScreenImage lines =
        test::CaptureScreen(RECT{origin.x, origin.y, origin.x + 353, origin.y + 568});
    const int x = Px(2640);
    for (int y : {Px(2160) + 4, Px(4000), Px(6960) - 4}) {
        EXPECT_EQ(lines.at(x, y), 0x000000u) << "Line3 at y " << y;
    }
    for (int y : {Px(2160), Px(3480), Px(5160), Px(6960)}) {
        EXPECT_EQ(lines.at(Px(600), y), 0x000000u) << "horizontal line at y " << y;
    }

    // A picture of the dialog for the documentation.
    EXPECT_TRUE(
        test::SaveScreenshotBmp(dialog_, test::JoinPath(test::TestExeDir(), L"dialog.bmp")));
}

}  // namespace
}  // namespace kivo

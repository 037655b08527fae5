// Every caption of the settings dialog ("Kivo Duvizu2.scr /c") shows its whole
// text at 96, 120 and 144 DPI, in the fonts that are really there, and at 168
// and 192 DPI, where Wine's bitmap "MS Sans Serif" has no size left that fits
// the layout and a scalable face takes over. For each DPI the test sets the
// prefix's LogPixels, starts the real program and measures, inside it
// (caption_probe.dll, hooked into the dialog's thread), each label, check box,
// button and frame caption with DrawText in the control's own font against the
// room the control leaves for it. LogPixels is put back at the end.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "forms/layout.h"
#include "testlib/testlib.h"

namespace kivo {
namespace {

using test::ScrPath;
using test::ToUtf8;

constexpr ULONG_PTR kCaptionProbeData = 0x4B43500D;  // as caption_probe.dll sends it

// One caption as the probe measured it (see caption_probe_win32.cpp).
struct Caption {
    std::wstring kind, text;
    int roomWidth = 0, roomHeight = 0;
    int textWidth = 0, textHeight = 0;
    std::wstring face;
    int lineHeight = 0;  // the font's
};

std::vector<Caption> ParseCaptions(const std::wstring& lines) {
    std::vector<Caption> captions;
    std::wstringstream in(lines);
    for (std::wstring line; std::getline(in, line);) {
        std::vector<std::wstring> f;
        std::wstringstream fields(line);
        for (std::wstring field; std::getline(fields, field, L'\t');) f.push_back(field);
        if (f.size() != 8) {
            ADD_FAILURE() << "a probe line with " << f.size() << " fields: " << ToUtf8(line);
            continue;
        }
        captions.push_back({f[0], f[1], std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]),
                            std::stoi(f[5]), f[6], std::stoi(f[7])});
    }
    return captions;
}

// A message-only window that keeps the probe's answer.
class ProbeAnswer {
public:
    ProbeAnswer() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &ProbeAnswer::Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KivoCaptionProbeAnswer";
        RegisterClassW(&wc);
        hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~ProbeAnswer() { DestroyWindow(hwnd_); }
    ProbeAnswer(const ProbeAnswer&) = delete;
    ProbeAnswer& operator=(const ProbeAnswer&) = delete;

    HWND hwnd() const { return hwnd_; }
    bool answered() const { return answered_; }
    const std::wstring& lines() const { return lines_; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<ProbeAnswer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (msg == WM_COPYDATA && self) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            if (data->dwData == kCaptionProbeData && data->cbData >= sizeof(wchar_t)) {
                self->lines_.assign(static_cast<const wchar_t*>(data->lpData),
                                    data->cbData / sizeof(wchar_t) - 1);
                self->answered_ = true;
                return TRUE;
            }
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    HWND hwnd_ = nullptr;
    bool answered_ = false;
    std::wstring lines_;
};

// Measures the captions of `window`'s controls inside its own process.
std::vector<Caption> MeasureCaptions(HWND window) {
    HMODULE probe = LoadLibraryW(test::FixturePath(L"caption_probe.dll").c_str());
    if (!probe) {
        ADD_FAILURE() << "caption_probe.dll: error " << GetLastError();
        return {};
    }
    const auto hook = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(GetProcAddress(probe, "CaptionProbeHook")));
    HHOOK installed = hook ? SetWindowsHookExW(WH_CALLWNDPROC, hook, probe,
                                               GetWindowThreadProcessId(window, nullptr))
                           : nullptr;
    ProbeAnswer answer;
    if (installed) {
        // The answer comes as a message sent to us while we wait here.
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window, RegisterWindowMessageW(L"KivoCaptionProbe"),
                            reinterpret_cast<WPARAM>(answer.hwnd()), 0, SMTO_NORMAL,
                            test::kDefaultTimeoutMs, &result);
        UnhookWindowsHookEx(installed);
    }
    FreeLibrary(probe);
    if (!installed || !answer.answered()) {
        ADD_FAILURE() << "the probe did not answer (hook " << (installed ? "set" : "refused")
                      << ")";
        return {};
    }
    return ParseCaptions(answer.lines());
}

// Sets the prefix's screen DPI for the programs started from now on, and puts
// both values back as they were when the scope ends.
class LogPixelsScope {
public:
    explicit LogPixelsScope(DWORD dpi) {
        EXPECT_TRUE(test::SetRegDword(user_.root(), user_.key(), user_.name(), dpi));
        EXPECT_TRUE(test::SetRegDword(machine_.root(), machine_.key(), machine_.name(), dpi));
    }

private:
    test::RegValueScope user_{HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels"};
    test::RegValueScope machine_{HKEY_LOCAL_MACHINE,
                                 L"System\\CurrentControlSet\\Hardware Profiles\\Current\\"
                                 L"Software\\Fonts",
                                 L"LogPixels"};
};

// Saves how the dialog looks, for a person to judge too, once its picture is
// on the screen (the dialog face shows in its client area). A dialog taller
// than the screen is left out: the display shows only part of it.
void SaveScreenshot(HWND dialog, const std::wstring& name) {
    const RECT window = test::ScreenRect(dialog);
    const SIZE screen = test::ScreenSize();
    if (window.left < 0 || window.top < 0 || window.right > screen.cx ||
        window.bottom > screen.cy) {
        return;
    }
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const uint32_t faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    RECT client{};
    GetClientRect(dialog, &client);
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
    EXPECT_TRUE(test::WaitUntil([&] {
        const test::ScreenImage shown = test::CaptureScreen(client);
        return !shown.pixels.empty() && shown.at(shown.width - 2, shown.height / 2) == faceRgb;
    })) << "the dialog did not reach the screen";
    EXPECT_TRUE(test::SaveScreenshotBmp(dialog, test::JoinPath(test::TestExeDir(), name)));
}

// One line of the dialog's 8.25 pt text in its layout.
constexpr int kOneLineTwips = 195;

// The dialog's captions: 20 labels, 6 check boxes, 2 buttons (it has no frames).
constexpr size_t kCaptions = 28;

TEST(DialogCaptions, EveryCaptionShowsWholeFrom96To192Dpi) {
    test::TempDir dir(L"dialog captions");
    test::InstallDirScope install(dir.path());
    for (const int dpi : {96, 120, 144, 168, 192}) {
        SCOPED_TRACE(testing::Message() << dpi << " DPI");
        LogPixelsScope logPixels(static_cast<DWORD>(dpi));
        test::Process process = test::Start(ScrPath(), L"/c");
        ASSERT_TRUE(process) << process.startError();
        HWND dialog =
            test::WaitForWindow(process.pid(), L"Kivo Dovuvo", L"", test::kDefaultTimeoutMs, true);
        ASSERT_NE(dialog, nullptr);
        WaitForInputIdle(process.handle(), test::kDefaultTimeoutMs);
        // The program took the DPI: its layout is scaled by it.
        EXPECT_NEAR(test::ClientSize(dialog).cx, forms::TwipsToPixels(5295, dpi), 1);

        const std::vector<Caption> captions = MeasureCaptions(dialog);
        EXPECT_EQ(captions.size(), kCaptions);
        for (const Caption& c : captions) {
            SCOPED_TRACE(testing::Message()
                         << ToUtf8(c.kind) << " \"" << ToUtf8(c.text) << "\" in " << ToUtf8(c.face)
                         << " (lines of " << c.lineHeight << " px): needs " << c.textWidth << " x "
                         << c.textHeight << ", has " << c.roomWidth << " x " << c.roomHeight);
            EXPECT_LE(c.textWidth, c.roomWidth) << "cut at the right";
            EXPECT_LE(c.textHeight, c.roomHeight) << "cut at the bottom";
            // The text grows with the layout: its lines are the layout's.
            EXPECT_NEAR(c.lineHeight, forms::TwipsToPixels(kOneLineTwips, dpi), 1)
                << "a face that does not scale with the layout";
        }
        SaveScreenshot(dialog, L"dialog-" + std::to_wstring(dpi) + L"dpi.bmp");
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        EXPECT_TRUE(test::WaitExit(process));
    }
}

}  // namespace
}  // namespace kivo

// Kivocom.exe under Wine: started by hand and by the screen saver, it covers the
// screen with the show over the desktop snapshot, deletes the snapshot, and ends
// with exit code 0 on the user's first key, click or real mouse move. Settings
// files of every kind start a show that ends cleanly and leaves the display
// mode as it was. The renderer's diagnostic file (KIVO_RENDERER_STATS) tells
// what it saw without changing what it does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "image/bmp.h"
#include "image/image.h"
#include "renderer/display_mode.h"
#include "renderer/win32/file_owner_win32.h"
#include "testlib/testlib.h"
// After <windows.h>, which testlib.h brings.
#include <sddl.h>

namespace kivo {
namespace {

using test::Process;

// Generous: a busy 2-core machine under Wine. The real figures are printed.
constexpr DWORD kStartTimeoutMs = 20000;
constexpr DWORD kEndTimeoutMs = 5000;

using Stats = std::map<std::string, std::string>;

double Number(const Stats& stats, const std::string& key) {
    const auto it = stats.find(key);
    return it == stats.end() ? -1.0 : std::atof(it->second.c_str());
}

struct DisplayMode {
    DWORD width = 0, height = 0, bits = 0, hz = 0;
    bool operator==(const DisplayMode&) const = default;
};

DisplayMode CurrentMode() {
    DEVMODEW m{};
    m.dmSize = sizeof(m);
    EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &m);
    return {m.dmPelsWidth, m.dmPelsHeight, m.dmBitsPerPel, m.dmDisplayFrequency};
}

// The known desktop (test::KnownDesktopPixel) as a picture.
image::Image KnownDesktop(int width, int height) {
    image::Image img(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            img.at(x, y) = 0xFF000000u | test::KnownDesktopPixel(x, y, width, height);
        }
    }
    return img;
}

std::string EncodeBmp(const image::Image& img) {
    std::string bytes;
    EXPECT_TRUE(image::EncodeBmp24(img.view(), bytes));
    return bytes;
}

// Settings lines; the first is the dialog's first-run save.
constexpr char kFirstRun[] = "1,255,128,0,1,0,0,0,1,0,1,0,255,128,0,0,0,-1\r\n";
constexpr char kLively[] = "12,255,160,40,30,8,0,1,6,0,4,0,255,220,120,1,0,-1\r\n";

// Moves input like a user: SendInput for buttons, the cursor for moves.
void ClickLeft() {
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
}

// An install folder with Kivocom.exe in it and the diagnostic pointed at a
// file there; the cursor parked at a known place.
class RendererTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(install_.path().empty());
        exe_ = install_.file(L"Kivocom.exe");
        ASSERT_TRUE(test::CopyFileTo(test::JoinPath(test::ProductDir(), L"Kivocom.exe"), exe_))
            << "build Kivocom.exe first";
        statsPath_ = install_.file(L"stats.txt");
        ASSERT_TRUE(SetEnvironmentVariableW(L"KIVO_RENDERER_STATS", statsPath_.c_str()));
        ASSERT_TRUE(test::MoveCursor(cursor_.x, cursor_.y));
        modeBefore_ = CurrentMode();
    }

    void TearDown() override {
        SetEnvironmentVariableW(L"KIVO_RENDERER_STATS", nullptr);
        EXPECT_EQ(CurrentMode(), modeBefore_) << "the display mode was not restored";
    }

    // Starts the renderer by hand: no arguments, a working directory that is
    // not its own. Returns its show window.
    HWND StartShow() {
        process_ = test::Start(exe_, L"", workDir_.path());
        EXPECT_TRUE(process_) << "start failed: " << process_.startError();
        if (!process_) return nullptr;
        return WaitForShowWindow(process_.pid());
    }

    static HWND WaitForShowWindow(DWORD pid) {
        HWND w = test::WaitForWindow(pid, L"", L"KivocomShow", kStartTimeoutMs, true);
        EXPECT_NE(w, nullptr) << "no show window";
        return w;
    }

    // True while the process keeps running for ms (it must not end by itself).
    static bool KeepsRunning(Process& p, DWORD ms) { return !test::WaitExit(p, ms); }

    // Runs act, then waits for the process to end; the time it took in ms, or
    // -1 if it did not end.
    static double EndWith(Process& p, const std::function<void()>& act) {
        LARGE_INTEGER f, t0, t1;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&t0);
        act();
        if (!test::WaitExit(p, kEndTimeoutMs)) return -1;
        QueryPerformanceCounter(&t1);
        return 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) /
               static_cast<double>(f.QuadPart);
    }

    Stats ReadStats() {
        std::optional<std::string> text;
        // Written just before the process exits; the file appears in one rename.
        test::WaitUntil([&] { return (text = test::ReadFileBytes(statsPath_)).has_value(); },
                        kEndTimeoutMs);
        EXPECT_TRUE(text.has_value()) << "no diagnostic file";
        return text ? test::ParseKeyValues(*text) : Stats{};
    }

    void WriteSettings(const std::string& line) {
        ASSERT_TRUE(test::WriteFileBytes(install_.file(L"dovuvo.dat"), line));
    }

    // Ends a running show with a key and checks the clean end.
    Stats EndWithKey(HWND window) {
        const double ms = EndWith(process_, [&] { test::PressKey(window, VK_SPACE); });
        EXPECT_GE(ms, 0) << "the show did not end on a key";
        EXPECT_EQ(test::ExitCode(process_), 0u);
        return ReadStats();
    }

    test::TempDir install_{L"kivocom install"};
    test::TempDir workDir_{L"kivocom cwd"};
    std::wstring exe_, statsPath_;
    POINT cursor_{300, 200};
    DisplayMode modeBefore_;
    Process process_;
};

TEST_F(RendererTest, CoversThePrimaryScreenTopmostWithoutBorder) {
    // Files in the working directory are not the renderer's: it must neither
    // read nor delete them.
    const std::string strayBg = EncodeBmp(KnownDesktop(64, 48));
    ASSERT_TRUE(test::WriteFileBytes(workDir_.file(L"BG.BMP"), strayBg));
    ASSERT_TRUE(test::WriteFileBytes(workDir_.file(L"dovuvo.dat"), kLively));
    HWND w = StartShow();
    ASSERT_NE(w, nullptr);
    const SIZE screen = test::ScreenSize();
    const RECT r = test::ScreenRect(w);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, screen.cx);
    EXPECT_EQ(r.bottom, screen.cy);
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    const LONG exStyle = GetWindowLongW(w, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    // The window that a point on screen hits is the show's.
    EXPECT_EQ(GetAncestor(WindowFromPoint(POINT{screen.cx / 2, screen.cy / 2}), GA_ROOT), w);
    EXPECT_EQ(GetAncestor(WindowFromPoint(POINT{screen.cx - 1, screen.cy - 1}), GA_ROOT), w);
    EXPECT_TRUE(KeepsRunning(process_, 500));

    const Stats stats = EndWithKey(w);
    EXPECT_EQ(stats.at("end_reason"), "key");
    EXPECT_EQ(Number(stats, "width"), screen.cx);
    EXPECT_EQ(Number(stats, "height"), screen.cy);
    EXPECT_GT(Number(stats, "frames"), 5);
    // Looked for its files beside itself, not in the working directory.
    EXPECT_EQ(stats.at("settings"), "missing");
    EXPECT_EQ(stats.at("bg"), "missing");
    EXPECT_EQ(test::ReadFileBytes(workDir_.file(L"BG.BMP")), strayBg);
    // One monitor, one screen: the night backdrop without a snapshot, and
    // covered once its first frame was out.
    EXPECT_EQ(Number(stats, "screens"), 1);
    EXPECT_EQ(stats.at("screen0_rect"),
              "0,0," + std::to_string(screen.cx) + "x" + std::to_string(screen.cy));
    EXPECT_EQ(stats.at("screen0_backdrop"), "night");
    EXPECT_EQ(stats.at("screen0_frame_checksum"), stats.at("frame_checksum"));
    EXPECT_GE(Number(stats, "covered_ms"), Number(stats, "startup_ms"));
    std::printf("[ figure ] startup_ms %.1f, covered_ms %.1f\n", Number(stats, "startup_ms"),
                Number(stats, "covered_ms"));
}

// A display change while the show runs (monitors added, removed or switched)
// makes the renderer cover the desk again; one that left the monitor as it was
// keeps its window and its show.
TEST_F(RendererTest, ADisplayChangeCoversTheDeskAgain) {
    HWND w = StartShow();
    ASSERT_NE(w, nullptr);
    const SIZE screen = test::ScreenSize();
    SendMessageW(w, WM_DISPLAYCHANGE, 32, MAKELPARAM(screen.cx, screen.cy));
    EXPECT_TRUE(KeepsRunning(process_, 500));
    EXPECT_EQ(GetAncestor(WindowFromPoint(POINT{screen.cx / 2, screen.cy / 2}), GA_ROOT), w);

    const Stats stats = EndWithKey(w);
    EXPECT_EQ(stats.at("end_reason"), "key");
    EXPECT_EQ(Number(stats, "screen_rebuilds"), 1);
    EXPECT_EQ(Number(stats, "screens"), 1);
    EXPECT_GT(Number(stats, "frames"), 5);
}

// Each way the user has of ending the show ends it at once with exit code 0.
struct Ender {
    const char* name;
    std::function<void(HWND window, POINT cursor)> act;
    const char* reason;
};

TEST_F(RendererTest, EndsAtOnceOnTheUsersInput) {
    // A window of our own to take the activation away.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50,
                                 nullptr, nullptr, nullptr, nullptr);
    ShowWindow(other, SW_HIDE);
    const Ender enders[] = {
        {"key typed", [](HWND, POINT) { test::SendKeyInput(VK_SHIFT); }, "key"},
        {"key posted", [](HWND w, POINT) { test::PressKey(w, 'A'); }, "key"},
        {"left click", [](HWND, POINT) { ClickLeft(); }, "mouse_button"},
        {"mouse moved 40 px", [](HWND, POINT c) { SetCursorPos(c.x + 40, c.y + 25); },
         "mouse_move"},
        {"another window activated",
         [other](HWND, POINT) {
             ShowWindow(other, SW_SHOW);
             SetForegroundWindow(other);
         },
         "deactivated"},
        {"suspend", [](HWND w, POINT) { PostMessageW(w, WM_POWERBROADCAST, PBT_APMSUSPEND, 0); },
         "suspend"},
    };
    for (const Ender& e : enders) {
        SCOPED_TRACE(e.name);
        ShowWindow(other, SW_HIDE);
        ASSERT_TRUE(test::MoveCursor(cursor_.x, cursor_.y));
        DeleteFileW(statsPath_.c_str());
        HWND w = StartShow();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(test::BringToForeground(w));
        // Settled: the start-up mouse move has come and gone without ending it.
        ASSERT_TRUE(KeepsRunning(process_, 400));

        const double ms = EndWith(process_, [&] { e.act(w, cursor_); });
        ASSERT_GE(ms, 0) << "did not end";
        EXPECT_EQ(test::ExitCode(process_), 0u);
        EXPECT_LT(ms, 2000) << "goal: 200 ms";
        std::printf("[ figure ] %-26s ended in %6.1f ms\n", e.name, ms);
        RecordProperty(std::string("end_ms_") + e.name, std::to_string(ms));
        EXPECT_EQ(ReadStats().at("end_reason"), e.reason);
        EXPECT_EQ(test::FindTopLevelWindow(process_.pid(), L"", L"KivocomShow"), nullptr);
    }
    DestroyWindow(other);
}

TEST_F(RendererTest, StartupMouseMessageAndSmallNudgesDoNotEndIt) {
    HWND w = StartShow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(KeepsRunning(process_, 1000));
    // A nudge of a couple of pixels, back and forth, is not the user.
    ASSERT_TRUE(test::MoveCursor(cursor_.x + 2, cursor_.y + 1));
    ASSERT_TRUE(test::MoveCursor(cursor_.x - 2, cursor_.y));
    EXPECT_TRUE(KeepsRunning(process_, 700));
    // A real move is.
    EXPECT_GE(EndWith(process_, [&] { SetCursorPos(cursor_.x + 60, cursor_.y); }), 0);
    EXPECT_EQ(test::ExitCode(process_), 0u);
    EXPECT_EQ(ReadStats().at("end_reason"), "mouse_move");
}

// Settings files of every kind: the show starts, ends on a key with exit code 0,
// asks for no display mode, and the display mode is the original afterwards.
struct SettingsCase {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    const char* status;               // the diagnostic's "settings"
};

class RendererSettingsTest : public RendererTest,
                             public testing::WithParamInterface<SettingsCase> {};

TEST_P(RendererSettingsTest, StartsAndEndsCleanlyWithTheModeRestored) {
    const SettingsCase& c = GetParam();
    if (c.file) WriteSettings(*c.file);
    HWND w = StartShow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(KeepsRunning(process_, 600));
    const Stats stats = EndWithKey(w);
    EXPECT_EQ(stats.at("settings"), c.status) << stats.at("settings_detail");
    EXPECT_EQ(stats.at("display_mode"), "not_asked");
    EXPECT_GT(Number(stats, "frames"), 5);
    // The file is only read.
    if (c.file) {
        EXPECT_EQ(test::ReadFileBytes(install_.file(L"dovuvo.dat")), *c.file);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RendererSettingsTest,
    testing::Values(SettingsCase{"Missing", std::nullopt, "missing"},
                    SettingsCase{"FirstRun", kFirstRun, "ok"},
                    SettingsCase{"SeventeenFields", "1,255,128,0,1,0,0,0,1,0,1,0,255,128,0,0,0\r\n",
                                 "too_few_fields"},
                    SettingsCase{"MarksOutOfRange",
                                 "1,255,128,0,400,0,0,0,1,0,1,0,255,128,0,0,0,-1\r\n", "bad_field"},
                    SettingsCase{"Garbage", std::string("\xFF\xFE junk,,\"", 9), "too_few_fields"},
                    SettingsCase{"EverythingOnAndGreyed",
                                 "50,0,255,255,360,30,2,2,10,2,5,2,255,0,255,2,0,-1\r\n", "ok"},
                    SettingsCase{"ForceWithoutChoice",
                                 "5,255,128,0,10,5,1,0,3,0,2,0,255,128,0,0,1,-1\r\n", "ok"}),
    [](const testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// The display as the renderer finds it, asked the same questions. A switch
// that the display's own test allows is taken to work; nothing is switched.
class AskedDisplay final : public renderer::DisplayModes {
public:
    std::optional<renderer::DisplaySize> CurrentSize() override {
        const DisplayMode m = CurrentMode();
        return renderer::DisplaySize{static_cast<int>(m.width), static_cast<int>(m.height)};
    }
    bool Test(renderer::DisplaySize size) override {
        DEVMODEW mode{};
        mode.dmSize = sizeof(mode);
        mode.dmPelsWidth = static_cast<DWORD>(size.width);
        mode.dmPelsHeight = static_cast<DWORD>(size.height);
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr) ==
               DISP_CHANGE_SUCCESSFUL;
    }
    bool Switch(renderer::DisplaySize) override { return true; }
};

// A forced mode on the real display (the choice itself has a native case
// table): the renderer reaches the outcome that this display's answers lead
// to, and puts back a mode it switched. Under Xvfb, whose one mode is its
// screen size, 640x480 fails the display's test and the switch is skipped.
TEST_F(RendererTest, ForcedModeFollowsTheDisplaysAnswers) {
    AskedDisplay display;
    const renderer::ModeSwitch expected = renderer::ApplyModeSettings(1, 0, display);
    WriteSettings("5,255,128,0,10,5,1,0,3,0,2,0,255,128,0,0,1,0\r\n");
    HWND w = StartShow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(KeepsRunning(process_, 600));
    const Stats stats = EndWithKey(w);
    EXPECT_EQ(stats.at("settings"), "ok") << stats.at("settings_detail");
    EXPECT_EQ(stats.at("display_mode"), renderer::ModeSwitchName(expected))
        << stats.at("display_mode_detail");
    if (expected == renderer::ModeSwitch::Changed) {
        EXPECT_EQ(stats.at("display_mode_restored"), "1") << stats.at("display_mode_detail");
    }
    if (expected == renderer::ModeSwitch::Skipped) {
        EXPECT_NE(stats.at("display_mode_detail").find("640x480"), std::string::npos);
    }
    EXPECT_GT(Number(stats, "frames"), 5);
}

TEST_F(RendererTest, SoundOnWithoutADeviceIsNoError) {
    WriteSettings("20,255,128,0,1,0,0,1,10,0,1,0,255,128,0,0,0,-1\r\n");
    HWND w = StartShow();
    ASSERT_NE(w, nullptr);
    // Long enough for comets to land and ask for their sounds.
    EXPECT_TRUE(KeepsRunning(process_, 2500));
    EXPECT_EQ(test::WaitForMessageBox(process_.pid(), 0), nullptr);
    const Stats stats = EndWithKey(w);
    // These machines have no sound device; one that has plays the sounds.
    if (stats.at("sound_opened") == "0") {
        EXPECT_EQ(stats.at("sound").rfind("unavailable: ", 0), 0u) << stats.at("sound");
    } else {
        EXPECT_EQ(stats.at("sound"), "opened");
    }
}

// Tells the show's window that the display went off (0) or on (1), as the
// power manager does. The message carries a pointer, so the setting is
// written into the renderer's own memory first.
bool SendDisplayState(const Process& p, HWND w, DWORD state) {
    unsigned char buffer[sizeof(POWERBROADCAST_SETTING) + sizeof(DWORD)] = {};
    auto* setting = reinterpret_cast<POWERBROADCAST_SETTING*>(buffer);
    setting->PowerSetting = {
        0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
    setting->DataLength = sizeof(DWORD);
    memcpy(setting->Data, &state, sizeof(state));
    void* remote = VirtualAllocEx(p.handle(), nullptr, sizeof(buffer), MEM_COMMIT, PAGE_READWRITE);
    if (!remote) return false;
    DWORD_PTR result = 0;
    const bool sent =
        WriteProcessMemory(p.handle(), remote, buffer, sizeof(buffer), nullptr) &&
        SendMessageTimeoutW(w, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                            reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 5000, &result);
    VirtualFreeEx(p.handle(), remote, 0, MEM_RELEASE);
    return sent;
}

// While the display is off nothing is drawn (the picture stands still); when
// it comes back on the show goes on from where it was, without catching up.
TEST_F(RendererTest, PausesWhileTheDisplayIsOff) {
    WriteSettings(kLively);
    HWND w = StartShow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(KeepsRunning(process_, 800));
    const test::ScreenImage before = test::CaptureScreen();
    ASSERT_TRUE(KeepsRunning(process_, 300));
    EXPECT_NE(test::CaptureScreen().pixels, before.pixels) << "the show does not move at all";

    ASSERT_TRUE(SendDisplayState(process_, w, 0));
    ASSERT_TRUE(KeepsRunning(process_, 200));
    const test::ScreenImage off = test::CaptureScreen();
    ASSERT_TRUE(KeepsRunning(process_, 600));
    EXPECT_EQ(test::CaptureScreen().pixels, off.pixels) << "drawing went on with the display off";

    ASSERT_TRUE(SendDisplayState(process_, w, 1));
    ASSERT_TRUE(KeepsRunning(process_, 400));
    EXPECT_NE(test::CaptureScreen().pixels, off.pixels) << "the show did not resume";

    const Stats stats = EndWithKey(w);
    EXPECT_EQ(stats.at("display_off_count"), "1");
    const double paused = Number(stats, "paused_ms");
    EXPECT_GE(paused, 750);
    // No frames for the dark time: at most one per refresh period of the rest.
    const double lit = Number(stats, "loop_ms") - paused;
    EXPECT_LE(Number(stats, "frames"), lit * Number(stats, "refresh_hz") / 1000.0 + 3);
}

// The checksum of a capture's colours (image::PixelChecksum, hexadecimal), as
// the renderer reports its frame buffer in "frame_checksum".
std::string CaptureChecksum(const test::ScreenImage& shot) {
    const uint64_t h = image::PixelChecksum(
        {shot.pixels.data(), shot.width, shot.height, shot.width}, image::kColourBits);
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The renderer presents only what each frame changed, in clusters (through
// clip regions, or as planned blits): after hundreds of such frames of a busy
// show, the screen is its frame buffer exactly, as it is when every frame goes
// out whole. Stopped by the display
// going off, so that the last frame stands still for the capture.
TEST_F(RendererTest, AfterHundredsOfPartialPresentsTheScreenIsTheFrame) {
    const SIZE screen = test::ScreenSize();
    const std::string desktop = EncodeBmp(KnownDesktop(screen.cx + 10, screen.cy + 10));
    // 20 comets, marks 60 s, fires 10 s, random colours, no shake.
    WriteSettings("20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1\r\n");
    struct Mode {
        const wchar_t* present;  // KIVO_RENDERER_PRESENT
        const char* name;        // as the diagnostic file says it
    };
    for (const Mode& m :
         {Mode{nullptr, "damage/8"}, Mode{L"1", "damage/1"}, Mode{L"merged", "merged/8"},
          Mode{L"blits4", "blits/4"}, Mode{L"whole", "whole"}}) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(SetEnvironmentVariableW(L"KIVO_RENDERER_PRESENT", m.present));
        DeleteFileW(statsPath_.c_str());
        ASSERT_TRUE(test::WriteFileBytes(install_.file(L"BG.BMP"), desktop));
        HWND w = StartShow();
        SetEnvironmentVariableW(L"KIVO_RENDERER_PRESENT", nullptr);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(KeepsRunning(process_, 3000));
        ASSERT_TRUE(SendDisplayState(process_, w, 0));
        ASSERT_TRUE(KeepsRunning(process_, 400));
        const test::ScreenImage shot = test::CaptureScreen();
        const Stats stats = EndWithKey(w);
        EXPECT_EQ(stats.at("present_mode"), m.name);
        EXPECT_GT(Number(stats, "frames"), 60);
        EXPECT_GT(Number(stats, "present_clusters_mean"), 0.5);
        EXPECT_EQ(stats.at("frame_checksum"), CaptureChecksum(shot))
            << "the screen is not the last frame";
        std::printf(
            "[ figure ] %-9s %4.0f frames, %.1f clusters and %.1f blits a frame, "
            "sent %.0f%%, copied %.0f%% of the frame\n",
            m.name, Number(stats, "frames"), Number(stats, "present_clusters_mean"),
            Number(stats, "present_blits_mean"), 100 * Number(stats, "present_sent_share"),
            100 * Number(stats, "present_copied_share"));
    }
}

// How much of a screen capture shows the picture at the same place.
double MatchingFraction(const test::ScreenImage& shot, const image::Image& picture) {
    int same = 0, total = 0;
    for (int y = 0; y < shot.height; y += 7) {
        for (int x = 0; x < shot.width; x += 5) {
            ++total;
            if (shot.at(x, y) == (picture.at(x, y) & 0x00FFFFFF)) ++same;
        }
    }
    return total ? static_cast<double>(same) / total : 0.0;
}

// Mean brightness 0..255 of a capture.
double MeanLevel(const test::ScreenImage& shot) {
    double sum = 0;
    for (uint32_t p : shot.pixels) sum += ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255);
    return shot.pixels.empty() ? 0 : sum / (3.0 * static_cast<double>(shot.pixels.size()));
}

TEST_F(RendererTest, ShowsTheSnapshotOneToOneAndDeletesIt) {
    // As the screen saver writes it: the screen plus a margin, screen at top-left.
    const SIZE screen = test::ScreenSize();
    const image::Image desktop = KnownDesktop(screen.cx + 10, screen.cy + 10);
    const std::wstring bg = install_.file(L"BG.BMP");
    ASSERT_TRUE(test::WriteFileBytes(bg, EncodeBmp(desktop)));
    WriteSettings(kFirstRun);

    HWND w = StartShow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(test::WaitUntil([&] { return !test::FileExists(bg); }))
        << "BG.BMP is still there while the show runs";
    ASSERT_TRUE(KeepsRunning(process_, 500));
    const test::ScreenImage shot = test::CaptureScreen();
    // One small comet and its marks cover little; everything else is the desktop.
    EXPECT_GT(MatchingFraction(shot, desktop), 0.9);

    const Stats stats = EndWithKey(w);
    EXPECT_EQ(stats.at("bg"), "ok");
    EXPECT_EQ(stats.at("bg_detail"),
              std::to_string(screen.cx + 10) + "x" + std::to_string(screen.cy + 10));
    EXPECT_EQ(stats.at("bg_deleted"), "1");
    EXPECT_EQ(stats.at("screen0_backdrop"), "snapshot");
}

// A missing or damaged snapshot gives the dark backdrop; a damaged one is
// deleted all the same.
TEST_F(RendererTest, WithoutAUsableSnapshotTheBackdropIsDark) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        const char* status;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "missing"},
        {"damaged", std::string("BM\x10\x00\x00\x00garbage", 13), "invalid"},
        {"empty", std::string(), "invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring bg = install_.file(L"BG.BMP");
        if (c.bytes) {
            ASSERT_TRUE(test::WriteFileBytes(bg, *c.bytes));
        }
        DeleteFileW(statsPath_.c_str());
        HWND w = StartShow();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(KeepsRunning(process_, 500));
        EXPECT_LT(MeanLevel(test::CaptureScreen()), 40.0);
        const Stats stats = EndWithKey(w);
        EXPECT_EQ(stats.at("bg"), c.status) << stats.at("bg_detail");
        EXPECT_FALSE(test::FileExists(bg));
    }
}

// The picture for the documentation: a lively show over the known desktop,
// saved beside the test programs as renderer_show.bmp.
TEST_F(RendererTest, ScreenshotOfTheShowOverAKnownDesktop) {
    const SIZE screen = test::ScreenSize();
    const image::Image desktop = KnownDesktop(screen.cx + 10, screen.cy + 10);
    ASSERT_TRUE(test::WriteFileBytes(install_.file(L"BG.BMP"), EncodeBmp(desktop)));
    WriteSettings(kLively);
    HWND w = StartShow();
    ASSERT_NE(w, nullptr);
    // Let comets land and fires and marks build up.
    ASSERT_TRUE(KeepsRunning(process_, 4000));
    const std::wstring shotPath = test::JoinPath(test::TestExeDir(), L"renderer_show.bmp");
    EXPECT_TRUE(test::SaveScreenshotBmp(nullptr, shotPath));
    const test::ScreenImage shot = test::CaptureScreen();
    // The desktop is still recognisable under the show, and the show is there.
    const double same = MatchingFraction(shot, desktop);
    EXPECT_GT(same, 0.3);
    EXPECT_LT(same, 0.999);
    const Stats stats = EndWithKey(w);
    EXPECT_EQ(stats.at("settings"), "ok");
}

// The real screen saver's "/S": it writes BG.BMP, starts Kivocom.exe from the
// install directory, and ends when the show ends.
TEST_F(RendererTest, StartedByTheScreenSaver) {
    const std::wstring scr = install_.file(L"Kivo Duvizu2.scr");
    ASSERT_TRUE(test::CopyFileTo(test::JoinPath(test::ProductDir(), L"Kivo Duvizu2.scr"), scr));
    WriteSettings(kFirstRun);
    test::InstallDirScope installDir(install_.path());

    Process saver = test::Start(scr, L"/S", workDir_.path());
    ASSERT_TRUE(saver);
    const DWORD pid = test::WaitForProcessStart(L"Kivocom.exe", kStartTimeoutMs);
    ASSERT_NE(pid, 0u);
    process_ = test::Attach(pid);
    struct EndRenderer {
        DWORD pid;
        ~EndRenderer() { test::TerminateProcessById(pid); }  // a no-op once it has ended
    } cleanup{pid};
    HWND w = WaitForShowWindow(pid);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(KeepsRunning(process_, 500));
    EXPECT_FALSE(test::FileExists(install_.file(L"BG.BMP")));

    const double ms = EndWith(process_, [&] { test::SendKeyInput(VK_SPACE); });
    ASSERT_GE(ms, 0);
    EXPECT_EQ(test::ExitCode(process_), 0u);
    std::printf("[ figure ] key to renderer exit (via /S): %.1f ms\n", ms);
    EXPECT_TRUE(test::WaitExit(saver, kEndTimeoutMs)) << "the screen saver outlived the show";

    const Stats stats = ReadStats();
    const SIZE screen = test::ScreenSize();
    EXPECT_EQ(stats.at("bg"), "ok") << stats.at("bg_detail");
    int bw = 0, bh = 0;
    ASSERT_EQ(std::sscanf(stats.at("bg_detail").c_str(), "%dx%d", &bw, &bh), 2);
    EXPECT_GE(bw, screen.cx);
    EXPECT_LE(bw, screen.cx + 10);
    EXPECT_GE(bh, screen.cy);
    EXPECT_LE(bh, screen.cy + 10);
    EXPECT_EQ(stats.at("settings"), "ok");
    EXPECT_EQ(stats.at("end_reason"), "key");
}

// ---------------------------------------------------------------------------------------------
// Files other users may have put beside the renderer

// The 54 header bytes of an uncompressed bottom-up bitmap, and the size of the
// whole file they describe.
std::string BmpHeaderBytes(int width, int height, int bits) {
    const uint64_t size = image::kBmpHeaderBytes + (uint64_t(width) * bits + 31) / 32 * 4 * height;
    std::string h(image::kBmpHeaderBytes, '\0');
    auto put = [&h](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<char>(v >> (8 * i));
    };
    h[0] = 'B';
    h[1] = 'M';
    put(2, static_cast<uint32_t>(size));
    put(10, 54);
    put(14, 40);
    put(18, static_cast<uint32_t>(width));
    put(22, static_cast<uint32_t>(height));
    h[26] = 1;
    h[28] = static_cast<char>(bits);
    return h;
}
uint64_t BmpFileBytes(int width, int height, int bits) {
    return image::kBmpHeaderBytes + (uint64_t(width) * bits + 31) / 32 * 4 * height;
}

// A file of `size` bytes that starts with `head`; the rest reads as zeros and
// takes no disk.
bool WriteLongFile(const std::wstring& path, const std::string& head, uint64_t size) {
    if (!test::WriteFileBytes(path, head)) return false;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool ok = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    return ok;
}

// The largest files any user can put there: each "BG.BMP" is refused from its
// headers and size before a pixel is read, the show runs over the dark
// backdrop with the settings read from the start of a gigabyte "dovuvo.dat",
// and the renderer's peak memory stays within 10% of a show over the
// launcher's own snapshot. Both figures are printed.
TEST_F(RendererTest, OversizedFilesAreRefusedUnreadAndMemoryStaysBounded) {
    const SIZE screen = test::ScreenSize();
    const int pw = screen.cx + 10, ph = screen.cy + 10;
    const std::wstring bg = install_.file(L"BG.BMP");
    const std::wstring dat = install_.file(L"dovuvo.dat");

    // Honest files: the launcher's snapshot and the dialog's settings.
    ASSERT_TRUE(test::WriteFileBytes(bg, EncodeBmp(KnownDesktop(pw, ph))));
    WriteSettings(kFirstRun);
    HWND w = StartShow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(KeepsRunning(process_, 500));
    const Stats honest = EndWithKey(w);
    ASSERT_EQ(honest.at("bg"), "ok") << honest.at("bg_detail");
    const double honestKb = Number(honest, "peak_working_set_kb");
    ASSERT_GT(honestKb, 0);
    std::printf(
        "[ figure ] peak working set, honest files: %.0f KB (at the end %.0f KB, "
        "start-up %.1f ms)\n",
        honestKb, Number(honest, "working_set_kb"), Number(honest, "startup_ms"));
    RecordProperty("peak_kb_honest", std::to_string(honestKb));

    // The dialog's line, then zeros to a gigabyte.
    ASSERT_TRUE(WriteLongFile(dat, kFirstRun, uint64_t{1} << 30));
    const struct {
        const char* name;
        std::string head;
        uint64_t size;
        const char* mentions;
    } cases[] = {
        {"a valid header of the largest bitmap", BmpHeaderBytes(16384, 16384, 24),
         BmpFileBytes(16384, 16384, 24), "picture of 16384x16384"},
        {"a small picture a gigabyte long", BmpHeaderBytes(64, 48, 24), uint64_t{1} << 30,
         "file of 1073741824 bytes"},
        {"the launcher's size at 32 bits", BmpHeaderBytes(pw, ph, 32), BmpFileBytes(pw, ph, 32),
         "bytes is larger"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteLongFile(bg, c.head, c.size));
        DeleteFileW(statsPath_.c_str());
        w = StartShow();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(KeepsRunning(process_, 500));
        EXPECT_LT(MeanLevel(test::CaptureScreen()), 40.0) << "not the dark backdrop";
        const Stats stats = EndWithKey(w);
        EXPECT_EQ(stats.at("bg"), "too_large") << stats.at("bg_detail");
        EXPECT_NE(stats.at("bg_detail").find(c.mentions), std::string::npos)
            << stats.at("bg_detail");
        // Ours, so deleted all the same.
        EXPECT_EQ(stats.at("bg_deleted"), "1");
        EXPECT_FALSE(test::FileExists(bg));
        EXPECT_EQ(stats.at("settings"), "ok") << stats.at("settings_detail");
        EXPECT_GT(Number(stats, "frames"), 5);
        const double kb = Number(stats, "peak_working_set_kb");
        EXPECT_GT(kb, 0);
        EXPECT_LE(kb, honestKb * 1.10) << "honest files: " << honestKb << " KB";
        std::printf(
            "[ figure ] peak working set, %-36s %.0f KB (%+.1f%%; at the end %.0f KB, "
            "start-up %.1f ms)\n",
            (std::string(c.name) + ":").c_str(), kb, 100.0 * (kb / honestKb - 1.0),
            Number(stats, "working_set_kb"), Number(stats, "startup_ms"));
        RecordProperty(std::string("peak_kb_") + c.name, std::to_string(kb));
    }
    // Only read, never deleted or changed.
    EXPECT_TRUE(test::FileExists(dat));
}

// Whose "BG.BMP" is: the renderer reads and deletes only its own user's.
struct OwnerCase {
    const char* name;
    const wchar_t* owner;         // nullptr: the file names none
    const wchar_t* user;          // the process's user
    const wchar_t* defaultOwner;  // the owner its new files get
    renderer::Ownership expected;
};

TEST(SnapshotOwner, OnlyTheProcesssOwnFilesAreOurs) {
    constexpr wchar_t kUser[] = L"S-1-5-21-1111-2222-3333-1001";
    constexpr wchar_t kOtherUser[] = L"S-1-5-21-1111-2222-3333-1002";
    constexpr wchar_t kAdmins[] = L"S-1-5-32-544";
    constexpr wchar_t kUsers[] = L"S-1-5-32-545";
    constexpr wchar_t kSystem[] = L"S-1-5-18";
    constexpr wchar_t kUnixRoot[] = L"S-1-22-1-0";
    using enum renderer::Ownership;
    const OwnerCase cases[] = {
        {"our user's file", kUser, kUser, kUser, Ours},
        {"an elevated administrator's, owned by Administrators", kAdmins, kUser, kAdmins, Ours},
        {"owned by Administrators, we are a plain user", kAdmins, kUser, kUser, Others},
        {"another user's", kOtherUser, kUser, kUser, Others},
        {"another user's, we are an elevated administrator", kOtherUser, kUser, kAdmins, Others},
        {"SYSTEM's", kSystem, kUser, kUser, Others},
        {"the Users group's", kUsers, kUser, kUser, Others},
        {"a Unix user's", kUnixRoot, kUser, kUser, Others},
        {"no owner named", nullptr, kUser, kUser, Unknown},
        {"our user's, no default owner known", kUser, kUser, nullptr, Ours},
        {"nothing known of us", kUser, nullptr, nullptr, Others},
    };
    auto sid = [](const wchar_t* text) -> std::shared_ptr<void> {
        PSID p = nullptr;
        if (text && !ConvertStringSidToSidW(text, &p)) ADD_FAILURE() << "bad SID";
        return std::shared_ptr<void>(p, [](void* q) { LocalFree(q); });
    };
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto owner = sid(c.owner), user = sid(c.user), defaultOwner = sid(c.defaultOwner);
        EXPECT_EQ(renderer::JudgeOwner(owner.get(), user.get(), defaultOwner.get()), c.expected);
    }
}

// The check on a real file. Wine keeps no owners: it reports its one user,
// which is every process's user, so every file there is ours and the show
// under Wine reads the snapshot. A handle that may not read the file's
// security gives no owner, and no owner is never ours.
TEST(SnapshotOwner, ARealFileUnderWineIsOursAndAnUnaskableOneIsNot) {
    test::TempDir dir(L"owner");
    const std::wstring path = dir.file(L"BG.BMP");
    ASSERT_TRUE(test::WriteFileBytes(path, "x"));
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    unsigned char buffer[256];
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size));
    CloseHandle(token);
    wchar_t* userText = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &userText));
    const std::string user = test::ToUtf8(userText);
    LocalFree(userText);

    HANDLE readable = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(readable, INVALID_HANDLE_VALUE);
    const renderer::OwnerCheck ours = renderer::CheckOwner(readable);
    CloseHandle(readable);
    EXPECT_EQ(ours.ownership, renderer::Ownership::Ours) << ours.detail;
    EXPECT_EQ(ours.detail, "owner " + user);

    HANDLE attributesOnly = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(attributesOnly, INVALID_HANDLE_VALUE);
    const renderer::OwnerCheck unknown = renderer::CheckOwner(attributesOnly);
    CloseHandle(attributesOnly);
    EXPECT_EQ(unknown.ownership, renderer::Ownership::Unknown) << unknown.detail;
    EXPECT_NE(unknown.detail.find("owner unknown"), std::string::npos) << unknown.detail;
}

}  // namespace
}  // namespace kivo

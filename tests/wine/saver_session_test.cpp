// Screen-saver sessions ("/S") of the real program against the stand-in
// renderer: the desktop snapshot "BG.BMP", the renderer's start, the wait for
// its end, the cursor watch, and the reports that stop a session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/bmp.h"
#include "testlib/testlib.h"
#include "win32/replace_file_win32.h"

namespace kivo {
namespace {

using test::InstallDirScope;
using test::Process;

using test::ScrPath;

std::wstring Lower(std::wstring s) {
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return std::towlower(c); });
    while (s.size() > 3 && s.back() == L'\\') s.pop_back();
    return s;
}

// The files in a folder (names only, no "." or ".."), sorted.
std::vector<std::wstring> FilesIn(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(test::JoinPath(dir, L"*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// Ends, by id, every stand-in renderer that logged a start in the folders
// given, so no test leaves one running.
class RendererCleanup {
public:
    explicit RendererCleanup(std::vector<std::wstring> dirs) : dirs_(std::move(dirs)) {}
    ~RendererCleanup() {
        for (const std::wstring& dir : dirs_) {
            for (const test::RendererStart& s : test::ReadRendererLog(dir)) {
                test::TerminateProcessById(s.pid);
            }
        }
    }
    RendererCleanup(const RendererCleanup&) = delete;
    RendererCleanup& operator=(const RendererCleanup&) = delete;

private:
    std::vector<std::wstring> dirs_;
};

// Waits until the stand-in renderer in dir has logged `count` starts.
std::vector<test::RendererStart> WaitForRendererStarts(const std::wstring& dir, size_t count = 1) {
    test::WaitUntil([&] { return test::ReadRendererLog(dir).size() >= count; });
    return test::ReadRendererLog(dir);
}

// An install folder with the stand-in renderer in it.
struct Install {
    explicit Install(const std::wstring& hint = L"saver") : root(hint) {
        dir = root.path();
        renderer = test::InstallFakeRenderer(dir);
    }
    test::TempDir root;
    std::wstring dir;
    std::wstring renderer;
};

// ---------------------------------------------------------------------------------------------
// The snapshot

// A top-most window over the whole screen showing a picture in which every
// pixel's colour tells its place: red = x mod 256, green = y mod 256, blue =
// the high bits of both. `flip` inverts every colour, for a second picture.
class PatternWindow {
public:
    PatternWindow(int width, int height, bool flip) : width_(width), height_(height) {
        pixels_.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                pixels_[static_cast<size_t>(y) * width + x] = Expected(x, y, flip);
            }
        }
        WNDCLASSW wc{};
        wc.lpfnWndProc = &PatternWindow::Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KivoSaverTestPattern";
        RegisterClassW(&wc);
        hwnd_ =
            CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"pattern",
                            WS_POPUP, 0, 0, width, height, nullptr, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
        UpdateWindow(hwnd_);
    }
    ~PatternWindow() {
        if (hwnd_) DestroyWindow(hwnd_);
        test::PumpMessages();
    }
    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;

    HWND hwnd() const { return hwnd_; }

    // 0x00RRGGBB of the pattern at (x, y).
    static uint32_t Expected(int x, int y, bool flip) {
        uint32_t r = static_cast<uint32_t>(x) & 0xFF;
        uint32_t g = static_cast<uint32_t>(y) & 0xFF;
        uint32_t b =
            ((static_cast<uint32_t>(x) >> 8) & 0xF) << 4 | ((static_cast<uint32_t>(y) >> 8) & 0xF);
        // A few marked pixels: pure colours at the corners.
        uint32_t c = (r << 16) | (g << 8) | b;
        if (x == 0 && y == 0) c = 0xFFFFFF;
        if (x == 1 && y == 0) c = 0xFF0000;
        if (x == 0 && y == 1) c = 0x00FF00;
        if (x == 1 && y == 1) c = 0x0000FF;
        return flip ? c ^ 0xFFFFFF : c;
    }

    // True once the screen shows the whole pattern.
    bool OnScreen() const {
        const test::ScreenImage shot = test::CaptureScreen();
        if (shot.width != width_ || shot.height != height_) return false;
        for (size_t i = 0; i < pixels_.size(); ++i) {
            if ((shot.pixels[i] & 0xFFFFFF) != pixels_[i]) return false;
        }
        return true;
    }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<PatternWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (msg == WM_PAINT && self) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(info.bmiHeader);
            info.bmiHeader.biWidth = self->width_;
            info.bmiHeader.biHeight = -self->height_;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            SetDIBitsToDevice(dc, 0, 0, self->width_, self->height_, 0, 0, 0, self->height_,
                              self->pixels_.data(), &info, DIB_RGB_COLORS);
            EndPaint(hwnd, &ps);
            return 0;
        }
        if (msg == WM_ERASEBKGND) return 1;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    int width_, height_;
    std::vector<uint32_t> pixels_;
    HWND hwnd_ = nullptr;
};

// Runs one session whose renderer ends at once; the program must end by itself.
void RunQuickSession(const Install& install) {
    ASSERT_TRUE(test::WriteRendererBehaviour(install.dir, 0, 0));
    Process saver = test::Start(ScrPath(), L"/S");
    ASSERT_TRUE(saver) << saver.startError();
    ASSERT_TRUE(test::WaitExit(saver));
    EXPECT_EQ(test::ExitCode(saver), 0u);
}

// Counts the screen pixels that are not at their place in the file.
void ExpectSnapshotOfPattern(const std::wstring& file, int screenW, int screenH, bool flip) {
    const std::optional<std::string> bytes = test::ReadFileBytes(file);
    ASSERT_TRUE(bytes.has_value());
    const image::BmpReadResult bmp = image::ReadBmp(*bytes);
    ASSERT_TRUE(bmp.ok()) << bmp.error;
    // 24 bits, uncompressed, bottom-up: the header says so.
    EXPECT_EQ(static_cast<uint8_t>((*bytes)[28]), 24);
    EXPECT_EQ(static_cast<uint8_t>((*bytes)[30]), 0);
    int32_t height = 0;
    std::memcpy(&height, bytes->data() + 22, 4);
    EXPECT_GT(height, 0);
    // The screen plus at most 10 pixels each way.
    EXPECT_GE(bmp.image.width(), screenW);
    EXPECT_LE(bmp.image.width(), screenW + 10);
    EXPECT_GE(bmp.image.height(), screenH);
    EXPECT_LE(bmp.image.height(), screenH + 10);
    if (bmp.image.width() < screenW || bmp.image.height() < screenH) return;
    int wrong = 0;
    std::string first;
    for (int y = 0; y < screenH; ++y) {
        for (int x = 0; x < screenW; ++x) {
            const uint32_t got = bmp.image.at(x, y) & 0xFFFFFF;
            const uint32_t want = PatternWindow::Expected(x, y, flip);
            if (got != want && wrong++ == 0) {
                char text[96];
                std::snprintf(text, sizeof(text), "(%d, %d): file %06X, screen %06X", x, y,
                              static_cast<unsigned>(got), static_cast<unsigned>(want));
                first = text;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "first wrong pixel " << first;
}

TEST(Snapshot, EveryScreenPixelIsAtItsPlaceAndASecondSessionOverwrites) {
    Install install;
    ASSERT_FALSE(install.renderer.empty());
    InstallDirScope registry(install.dir);
    RendererCleanup cleanup({install.dir});
    const SIZE screen = test::ScreenSize();
    const std::wstring file = test::JoinPath(install.dir, L"BG.BMP");

    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "second session, inverted picture" : "first session");
        PatternWindow pattern(screen.cx, screen.cy, flip);
        ASSERT_TRUE(test::WaitUntil([&] { return pattern.OnScreen(); }))
            << "the test pattern never showed on the screen";
        RunQuickSession(install);
        ExpectSnapshotOfPattern(file, screen.cx, screen.cy, flip);
    }
    // Nothing but what belongs there: no temporary snapshot is left behind.
    EXPECT_EQ(FilesIn(install.dir),
              (std::vector<std::wstring>{L"BG.BMP", L"Kivocom.exe", L"renderer-behaviour.txt",
                                         L"renderer-log.txt"}));
}

// Names a save of "BG.BMP" might try for its temporary file, taken in advance
// by files of someone else: the program's own pattern for the process about to
// run (its first saves, their first tries), and names other programs use. Each
// is left byte for byte as it was, and the session takes a free name.
TEST(Snapshot, TemporaryNamesTakenInAdvanceAreLeftAsTheyAre) {
    Install install;
    ASSERT_FALSE(install.renderer.empty());
    InstallDirScope registry(install.dir);
    RendererCleanup cleanup({install.dir});
    ASSERT_TRUE(test::WriteRendererBehaviour(install.dir, 0, 0));

    // Started suspended, so that its process id is known before it saves.
    const std::wstring scr = ScrPath();
    std::wstring commandLine = L"\"" + scr + L"\" /S";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(scr.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                               CREATE_SUSPENDED, nullptr, nullptr, &startup, &info))
        << GetLastError();
    Process saver(info.hProcess, info.dwProcessId, true);
    struct ThreadHandle {
        HANDLE h;
        ~ThreadHandle() { CloseHandle(h); }
    } thread{info.hThread};

    std::vector<std::pair<std::wstring, std::string>> planted;
    auto plant = [&](const std::wstring& name) {
        const std::string content = "planted by someone else: " + test::ToUtf8(name);
        planted.emplace_back(name, content);
        return test::WriteFileBytes(test::JoinPath(install.dir, name), content);
    };
    for (const wchar_t* name : {L"BG.BMP.tmp", L"BG.BMP~", L"~BG.BMP", L"BG.tmp", L"BG.BMP.new",
                                L"BG.BMP.~tmp", L"~$BG.BMP"}) {
        ASSERT_TRUE(plant(name));
    }
    for (unsigned save = 0; save < 2; ++save) {
        for (unsigned attempt = 0; attempt < 8; ++attempt) {
            wchar_t name[64];
            std::swprintf(name, 64, L"BG.BMP.~%lx-%x-%x.tmp", info.dwProcessId, save, attempt);
            ASSERT_TRUE(plant(name));
        }
    }
    // The pattern planted is the save's own.
    const std::wstring ours = win32::TemporaryNameBeside(L"BG.BMP", 5);
    unsigned long pid = 0;
    unsigned save = 0, attempt = 0;
    ASSERT_EQ(std::swscanf(ours.c_str(), L"BG.BMP.~%lx-%x-%x.tmp", &pid, &save, &attempt), 3)
        << test::ToUtf8(ours);
    EXPECT_EQ(pid, GetCurrentProcessId());
    EXPECT_EQ(attempt, 5u);
    ASSERT_NE(ResumeThread(info.hThread), static_cast<DWORD>(-1));
    ASSERT_TRUE(test::WaitExit(saver));
    EXPECT_EQ(test::ExitCode(saver), 0u);
    EXPECT_EQ(test::ReadRendererLog(install.dir).size(), 1u) << "the session did not go on";

    for (const auto& [name, content] : planted) {
        SCOPED_TRACE(test::ToUtf8(name));
        EXPECT_EQ(test::ReadFileBytes(test::JoinPath(install.dir, name)), content);
    }
    const SIZE screen = test::ScreenSize();
    const std::optional<std::string> snapshot =
        test::ReadFileBytes(test::JoinPath(install.dir, L"BG.BMP"));
    ASSERT_TRUE(snapshot.has_value());
    const image::BmpReadResult bmp = image::ReadBmp(*snapshot);
    ASSERT_TRUE(bmp.ok()) << bmp.error;
    EXPECT_EQ(bmp.image.width(), screen.cx + 10);
    // Nothing else was left behind.
    std::vector<std::wstring> expected{L"BG.BMP", L"Kivocom.exe", L"renderer-behaviour.txt",
                                       L"renderer-log.txt"};
    for (const auto& p : planted) expected.push_back(p.first);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(install.dir), expected);
}

// ---------------------------------------------------------------------------------------------
// The renderer's start

TEST(RendererStart, FromTheInstallDirectoryWithNoArgumentsInOurDirectory) {
    struct Case {
        const char* what;
        const wchar_t* args;
        const wchar_t* subDir;  // the install directory inside the test's folder
    } cases[] = {
        {"plain /S", L"/S", L"Kivo"},
        {"/S with extra words", L"/S extra words \"quoted\"", L"Kivo"},
        {"no arguments at all", L"", L"Kivo"},
        {"a path with spaces", L"/s", L"Program Files\\Kivo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir root(L"saver start");
        const std::wstring dir = test::JoinPath(root.path(), c.subDir);
        ASSERT_TRUE(test::MakeDirs(dir));
        ASSERT_FALSE(test::InstallFakeRenderer(dir).empty());
        ASSERT_TRUE(test::WriteRendererBehaviour(dir, 0, 0));
        // A trap where a misread path with spaces would look first:
        // <root>\Program.exe for <root>\Program Files\Kivo\Kivocom.exe.
        ASSERT_TRUE(test::CopyFileTo(test::FixturePath(test::kFakeRenderer),
                                     test::JoinPath(root.path(), L"Program.exe")));
        ASSERT_TRUE(test::WriteRendererBehaviour(root.path(), 0, 0));
        // The program runs in a folder of its own; the renderer must inherit it.
        test::TempDir cwd(L"saver cwd");
        InstallDirScope registry(dir);
        RendererCleanup cleanup({dir, root.path()});

        Process saver = test::Start(ScrPath(), c.args, cwd.path());
        ASSERT_TRUE(saver) << saver.startError();
        ASSERT_TRUE(test::WaitExit(saver));
        EXPECT_EQ(test::ExitCode(saver), 0u);

        const std::vector<test::RendererStart> starts = test::ReadRendererLog(dir);
        ASSERT_EQ(starts.size(), 1u);
        const std::wstring exe = test::JoinPath(dir, L"Kivocom.exe");
        EXPECT_EQ(Lower(starts[0].exe), Lower(exe));
        // The quoted path alone: an empty argument list.
        EXPECT_EQ(starts[0].commandLine, L"\"" + exe + L"\"")
            << test::ToUtf8(starts[0].commandLine);
        EXPECT_EQ(Lower(starts[0].cwd), Lower(cwd.path()));
        EXPECT_TRUE(test::ReadRendererLog(root.path()).empty()) << "Program.exe was started";
        // Nothing was written where the program ran.
        EXPECT_TRUE(FilesIn(cwd.path()).empty());
    }
}

// ---------------------------------------------------------------------------------------------
// The wait

TEST(RendererWait, EndsWhenTheRendererEndsWhateverItsExitCode) {
    struct Case {
        int delayMs;
        DWORD exitCode;
    } cases[] = {{0, 0}, {0, 1}, {0, 259}, {400, 0}, {400, 1}, {400, 259}};
    Install install;
    InstallDirScope registry(install.dir);
    RendererCleanup cleanup({install.dir});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "renderer exits after " << c.delayMs << " ms with code " << c.exitCode);
        ASSERT_TRUE(test::WriteRendererBehaviour(install.dir, c.delayMs, c.exitCode));
        Process saver = test::Start(ScrPath(), L"/S");
        ASSERT_TRUE(saver);
        ASSERT_TRUE(test::WaitExit(saver)) << "the program kept waiting";
        EXPECT_EQ(test::ExitCode(saver), 0u);
    }
    EXPECT_EQ(test::ReadRendererLog(install.dir).size(), std::size(cases));
}

// A renderer that runs until the test ends it: the program waits for exactly
// that end, however the renderer ends.
TEST(RendererWait, KeepsWaitingWhileTheRendererRunsThenEndsWithIt) {
    Install install;
    InstallDirScope registry(install.dir);
    RendererCleanup cleanup({install.dir});
    ASSERT_TRUE(test::WriteRendererBehaviour(install.dir, -1, 0));
    for (DWORD exitCode : {0u, 1u, 259u}) {
        SCOPED_TRACE(testing::Message() << "renderer ended with code " << exitCode);
        const size_t before = test::ReadRendererLog(install.dir).size();
        Process saver = test::Start(ScrPath(), L"/S");
        ASSERT_TRUE(saver);
        const auto starts = WaitForRendererStarts(install.dir, before + 1);
        ASSERT_EQ(starts.size(), before + 1);
        Process renderer = test::Attach(starts.back().pid);
        ASSERT_TRUE(renderer);
        // Several passes go by: the program stays.
        EXPECT_FALSE(test::WaitExit(saver, 1000));
        ASSERT_TRUE(test::TerminateProcessById(starts.back().pid, exitCode));
        ASSERT_TRUE(test::WaitExit(saver)) << "the program did not end with the renderer";
        EXPECT_EQ(test::ExitCode(saver), 0u);
    }
}

// While the renderer runs the program sleeps: it wakes for its end (or a message),
// never on a timer. Its session timings (KIVO_SAVER_TIMINGS) count the wakes; a
// wait that looked every 100 ms would count some twenty over 2 s.
TEST(RendererWait, SleepsUntilTheRendererEnds) {
    Install install;
    InstallDirScope registry(install.dir);
    RendererCleanup cleanup({install.dir});
    ASSERT_TRUE(test::WriteRendererBehaviour(install.dir, 2000, 0));
    const std::wstring timings = install.root.file(L"timings.txt");
    ASSERT_TRUE(SetEnvironmentVariableW(L"KIVO_SAVER_TIMINGS", timings.c_str()));
    Process saver = test::Start(ScrPath(), L"/S");
    SetEnvironmentVariableW(L"KIVO_SAVER_TIMINGS", nullptr);
    ASSERT_TRUE(saver);
    ASSERT_TRUE(test::WaitExit(saver));
    EXPECT_EQ(test::ExitCode(saver), 0u);
    const std::optional<std::string> text = test::ReadFileBytes(timings);
    ASSERT_TRUE(text) << "no timings written";
    const size_t at = text->find("wait_wakes=");
    ASSERT_NE(at, std::string::npos) << *text;
    const int wakes = std::atoi(text->c_str() + at + std::strlen("wait_wakes="));
    EXPECT_GE(wakes, 1);
    // The end itself, and room for a stray message from the system.
    EXPECT_LE(wakes, 3) << *text;
}

// The program's hidden main window, frmmain.
HWND MainWindow(const Process& saver) {
    return test::WaitForWindow(saver.pid(), L"Form1", L"KivoForm");
}

// Closes, inside `owner`, its handle to the process `target`, as a stray
// CloseHandle there would: the next wait on it fails. True when one was found.
bool CloseHandleInside(const Process& owner, DWORD target) {
    for (ULONG_PTR value = 4; value < 0x4000; value += 4) {
        const auto handle = reinterpret_cast<HANDLE>(value);
        HANDLE copy = nullptr;
        if (!DuplicateHandle(owner.handle(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            continue;
        }
        const bool isTarget = GetProcessId(copy) == target;
        CloseHandle(copy);
        if (isTarget) {
            // Moved out of `owner` into ours (Wine wants a target), then closed.
            HANDLE moved = nullptr;
            if (!DuplicateHandle(owner.handle(), handle, GetCurrentProcess(), &moved, 0, FALSE,
                                 DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS)) {
                return false;
            }
            CloseHandle(moved);
            return true;
        }
    }
    return false;
}

// The wait can fail (here: its handle is gone). The program must not end
// and leave the renderer running, nor show a report under it: the renderer
// is stopped first, then the failure is reported like any other.
TEST(RendererWait, AFailedWaitStopsTheRendererThenReports) {
    Install install;
    InstallDirScope registry(install.dir);
    RendererCleanup cleanup({install.dir});
    ASSERT_TRUE(test::WriteRendererBehaviour(install.dir, -1, 0));
    Process saver = test::Start(ScrPath(), L"/S");
    ASSERT_TRUE(saver);
    const auto starts = WaitForRendererStarts(install.dir);
    ASSERT_EQ(starts.size(), 1u);
    Process renderer = test::Attach(starts.back().pid);
    ASSERT_TRUE(renderer);
    const HWND frmmain = MainWindow(saver);
    ASSERT_NE(frmmain, nullptr);
    ASSERT_TRUE(CloseHandleInside(saver, starts.back().pid));
    // Wake the wait; the next one fails.
    ASSERT_TRUE(PostMessageW(frmmain, WM_NULL, 0, 0));

    HWND box = test::WaitForMessageBox(saver.pid());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(test::WaitExit(renderer)) << "the renderer still runs under the report";
    EXPECT_EQ(test::WindowText(box), L"Kivo Duvizu2");
    const std::wstring text = test::MessageBoxText(box);
    EXPECT_NE(text.find(L"Error 1004:"), std::wstring::npos) << test::ToUtf8(text);
    EXPECT_NE(text.find(L"\"" + install.renderer + L"\""), std::wstring::npos)
        << test::ToUtf8(text);
    EXPECT_NE(text.find(L"stopped the renderer"), std::wstring::npos) << test::ToUtf8(text);
    EXPECT_TRUE(test::PressButton(box, L"OK"));
    ASSERT_TRUE(test::WaitExit(saver));
    EXPECT_EQ(test::ExitCode(saver), 1004u);
}

// ---------------------------------------------------------------------------------------------
// The cursor watch

// Delivers a tick of Timer1, as its timer would, and returns once it has been
// handled (or the program has ended in it). The form layer publishes each
// timer's id as the window property "KivoTimer:<name>".
void TickCursorWatch(HWND frmmain) {
    const auto id = reinterpret_cast<UINT_PTR>(test::GetWindowProp(frmmain, L"KivoTimer:Timer1"));
    ASSERT_NE(id, 0u) << "frmmain publishes no Timer1";
    DWORD_PTR result = 0;
    SendMessageTimeoutW(frmmain, WM_TIMER, id, 0, SMTO_ABORTIFHUNG, 5000, &result);
}

TEST(CursorWatch, MovesAloneDoNotEndTheSession) {
    Install install;
    InstallDirScope registry(install.dir);
    RendererCleanup cleanup({install.dir});
    ASSERT_TRUE(test::WriteRendererBehaviour(install.dir, -1, 0));
    ASSERT_TRUE(test::MoveCursor(200, 150));
    Process saver = test::Start(ScrPath(), L"/S");
    ASSERT_TRUE(saver);
    const auto starts = WaitForRendererStarts(install.dir);
    ASSERT_EQ(starts.size(), 1u);
    // Timer1 does not tick: the renderer owns the input, and the session
    // lasts exactly as long as the renderer.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(test::MoveCursor(300 + 40 * i, 200 + 30 * i));
    EXPECT_FALSE(test::WaitExit(saver, 1000));
    ASSERT_TRUE(test::TerminateProcessById(starts[0].pid, 0));
    EXPECT_TRUE(test::WaitExit(saver));
}

TEST(CursorWatch, ATickEndsTheProgramOnAMoveOfOnePixelAndLeavesTheRenderer) {
    struct Case {
        const char* what;
        int dx, dy;
    } cases[] = {{"x only", 1, 0}, {"y only", 0, 1}, {"both", -7, 5}};
    Install install;
    InstallDirScope registry(install.dir);
    RendererCleanup cleanup({install.dir});
    ASSERT_TRUE(test::WriteRendererBehaviour(install.dir, -1, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const POINT start{400, 300};
        ASSERT_TRUE(test::MoveCursor(start.x, start.y));
        const size_t before = test::ReadRendererLog(install.dir).size();
        Process saver = test::Start(ScrPath(), L"/S");
        ASSERT_TRUE(saver);
        const auto starts = WaitForRendererStarts(install.dir, before + 1);
        ASSERT_EQ(starts.size(), before + 1);
        Process renderer = test::Attach(starts.back().pid);
        HWND frmmain = MainWindow(saver);
        ASSERT_NE(frmmain, nullptr);

        // Unmoved, or moved and back again between two ticks: no end.
        TickCursorWatch(frmmain);
        ASSERT_TRUE(test::MoveCursor(start.x + 50, start.y + 50));
        ASSERT_TRUE(test::MoveCursor(start.x, start.y));
        TickCursorWatch(frmmain);
        EXPECT_TRUE(test::IsRunning(saver));

        ASSERT_TRUE(test::MoveCursor(start.x + c.dx, start.y + c.dy));
        TickCursorWatch(frmmain);
        ASSERT_TRUE(test::WaitExit(saver));
        EXPECT_EQ(test::ExitCode(saver), 0u);
        // The renderer was left to end by itself.
        EXPECT_TRUE(test::IsRunning(renderer));
        ASSERT_TRUE(test::TerminateProcessById(starts.back().pid, 0));
    }
}

// ---------------------------------------------------------------------------------------------
// Reports that stop a session

struct ReportCase {
    const char* what;
    DWORD exitCode;
    std::vector<std::wstring> mentions;  // "{dir}" stands for the install directory
};

// Runs "/S" in a fresh, empty folder; expects one report that names what is
// given, the program to end after "OK", no renderer, and nothing written in
// that folder or at the root of its drive.
void ExpectReport(const ReportCase& c, const std::wstring& dir) {
    SCOPED_TRACE(c.what);
    test::TempDir cwd(L"saver report cwd");
    const bool rootHadSnapshot = test::FileExists(L"C:\\BG.BMP");
    Process saver = test::Start(ScrPath(), L"/S", cwd.path());
    ASSERT_TRUE(saver);
    HWND box = test::WaitForMessageBox(saver.pid());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(test::WindowText(box), L"Kivo Duvizu2");
    const std::wstring text = test::MessageBoxText(box);
    EXPECT_NE(text.find(L"Error " + std::to_wstring(c.exitCode) + L":"), std::wstring::npos)
        << test::ToUtf8(text);
    for (std::wstring part : c.mentions) {
        const size_t at = part.find(L"{dir}");
        if (at != std::wstring::npos) part.replace(at, 5, dir);
        EXPECT_NE(text.find(part), std::wstring::npos)
            << "\"" << test::ToUtf8(part) << "\" not in: " << test::ToUtf8(text);
    }
    EXPECT_TRUE(test::FindProcesses(L"Kivocom.exe").empty());
    EXPECT_TRUE(test::PressButton(box, L"OK"));
    ASSERT_TRUE(test::WaitExit(saver));
    EXPECT_EQ(test::ExitCode(saver), c.exitCode);
    EXPECT_TRUE(FilesIn(cwd.path()).empty());
    EXPECT_EQ(test::FileExists(L"C:\\BG.BMP"), rootHadSnapshot);
}

TEST(SessionReports, NotInstalled) {
    for (const std::optional<std::wstring>& value :
         {std::optional<std::wstring>(), std::optional<std::wstring>(L""),
          std::optional<std::wstring>(L"   ")}) {
        InstallDirScope registry(value);
        ExpectReport(
            {value ? "empty Install_Dir" : "no Install_Dir value",
             1001,
             {L"not installed", L"HKEY_LOCAL_MACHINE\\Software\\kivocom", L"\"Install_Dir\""}},
            L"");
    }
}

TEST(SessionReports, InstallDirectoryMissing) {
    test::TempDir root(L"saver gone");
    const std::wstring dir = test::JoinPath(root.path(), L"Program Files\\Kivo");
    InstallDirScope registry(dir);
    ExpectReport({"missing directory", 76, {L"Path not found", L"\"{dir}\\BG.BMP\""}}, dir);
    EXPECT_FALSE(test::DirExists(dir));
    EXPECT_TRUE(FilesIn(root.path()).empty());
}

TEST(SessionReports, ReadOnlySnapshotIsKept) {
    Install install;
    InstallDirScope registry(install.dir);
    RendererCleanup cleanup({install.dir});
    const std::wstring file = test::JoinPath(install.dir, L"BG.BMP");
    ASSERT_TRUE(test::WriteFileBytes(file, "kept as it is"));
    ASSERT_TRUE(test::SetReadOnly(file, true));
    ExpectReport({"read-only BG.BMP", 70, {L"read-only", L"\"{dir}\\BG.BMP\""}}, install.dir);
    EXPECT_EQ(test::ReadFileBytes(file), std::optional<std::string>("kept as it is"));
    EXPECT_TRUE(test::ReadRendererLog(install.dir).empty());
    EXPECT_EQ(FilesIn(install.dir), (std::vector<std::wstring>{L"BG.BMP", L"Kivocom.exe"}));
}

// Any user may hold "BG.BMP" open against every other program. Another
// user's session then cannot put its snapshot in place: it says so, naming
// the file, and starts nothing; the held file stays as it was.
TEST(SessionReports, SnapshotHeldOpenByAnotherProgram) {
    Install install;
    InstallDirScope registry(install.dir);
    RendererCleanup cleanup({install.dir});
    const std::wstring file = test::JoinPath(install.dir, L"BG.BMP");
    ASSERT_TRUE(test::WriteFileBytes(file, "someone else's"));
    {
        test::FileLock lock(file);
        ASSERT_TRUE(lock.locked());
        ExpectReport({"BG.BMP held open", 70, {L"Permission denied", L"\"{dir}\\BG.BMP\""}},
                     install.dir);
    }
    EXPECT_EQ(test::ReadFileBytes(file), std::optional<std::string>("someone else's"));
    EXPECT_TRUE(test::ReadRendererLog(install.dir).empty());
    EXPECT_EQ(FilesIn(install.dir), (std::vector<std::wstring>{L"BG.BMP", L"Kivocom.exe"}));
}

TEST(SessionReports, RendererMissingOrNotAProgram) {
    struct Case {
        const char* what;
        const char* content;  // of Kivocom.exe; nullptr: no such file
        DWORD exitCode;
        const wchar_t* mentions;
    } cases[] = {
        {"missing renderer", nullptr, 53, L"File not found"},
        {"renderer is not a program", "this is not a program\r\n", 1002, L"not a program"},
    };
    for (const Case& c : cases) {
        test::TempDir dir(L"saver renderer");
        InstallDirScope registry(dir.path());
        if (c.content) {
            ASSERT_TRUE(test::WriteFileBytes(dir.file(L"Kivocom.exe"), c.content));
        }
        ExpectReport({c.what, c.exitCode, {c.mentions, L"\"{dir}\\Kivocom.exe\""}}, dir.path());
        // The snapshot was written before the start failed, and stays; its
        // temporary file is gone.
        std::vector<std::wstring> expected{L"BG.BMP"};
        if (c.content) expected.push_back(L"Kivocom.exe");
        EXPECT_EQ(FilesIn(dir.path()), expected);
    }
}

}  // namespace
}  // namespace kivo

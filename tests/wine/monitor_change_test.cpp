// Monitors that change while the show runs, on an X server whose monitors are
// RandR outputs (scripts/randr-env.sh: the Xorg dummy driver with two outputs). A
// monitor switched off and on again while the show runs is covered again each
// time, and the show goes on; the forced display mode switches the primary
// monitor only, the other keeps its mode and shows its own desktop, and the
// switch and its restore are no reason to rebuild. The test switches outputs with
// the commands that the script names in KIVO_TEST_MONITOR_OFF and
// KIVO_TEST_MONITOR_ON (Unix commands, run through Wine's start /unix). Run only
// on that display (CTest label "randr").
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testlib/testlib.h"

namespace kivo {
namespace {

using test::Process;

// Generous: a busy 2-core machine under Wine. The real figures are printed.
constexpr DWORD kChangeTimeoutMs = 20000;
constexpr DWORD kEndTimeoutMs = 5000;

// The benchmark's settings line (scripts/show-line.sh), and the same with the
// forced mode: the first resolution of the list, 640x480.
constexpr char kShowLine[] = "20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1\r\n";
constexpr char kForcedLine[] = "20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,1,0\r\n";

using Stats = std::map<std::string, std::string>;

std::string Get(const Stats& stats, const std::string& key) {
    const auto it = stats.find(key);
    return it == stats.end() ? std::string("(missing)") : it->second;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

double MsSince(ULONGLONG t0) { return static_cast<double>(GetTickCount64() - t0); }

// Runs a Unix command line (the test display's own tools) through Wine's start.exe.
bool RunUnix(const char* variable) {
    const char* command = std::getenv(variable);
    if (!command || !*command) return false;
    Process p =
        test::Start(L"C:\\windows\\system32\\start.exe", L"/wait /unix " + test::FromUtf8(command));
    return p && test::WaitExit(p, kChangeTimeoutMs);
}

// Switches the second monitor with the command in `variable` and waits until the
// system reports `count` monitors.
bool SwitchMonitor(const char* variable, size_t count) {
    if (!RunUnix(variable)) return false;
    return test::WaitUntil([&] { return test::Monitors().size() == count; }, kChangeTimeoutMs);
}

bool SameRects(const std::vector<test::MonitorRect>& now, const std::vector<RECT>& want) {
    if (now.size() != want.size()) return false;
    for (size_t i = 0; i < want.size(); ++i) {
        if (!EqualRect(&now[i].rect, &want[i])) return false;
    }
    return true;
}

class MonitorChangeTest : public testing::Test {
protected:
    void SetUp() override {
        layout_ = test::ExpectedMonitors();
        ASSERT_EQ(layout_.size(), 2u) << "KIVO_TEST_MONITORS names no two monitors: run these "
                                         "tests through scripts/randr-env.sh";
        ASSERT_TRUE(std::getenv("KIVO_TEST_MONITOR_OFF") && std::getenv("KIVO_TEST_MONITOR_ON"));
        // A test that failed half-way may have left the second monitor off.
        if (!SameRects(test::Monitors(), layout_)) SwitchMonitor("KIVO_TEST_MONITOR_ON", 2);
        ASSERT_TRUE(SameRects(test::Monitors(), layout_))
            << "the display does not have the layout's two monitors";

        ASSERT_FALSE(install_.path().empty());
        exe_ = install_.file(test::kRendererExe);
        ASSERT_TRUE(test::CopyFileTo(test::JoinPath(test::ProductDir(), test::kRendererExe), exe_))
            << "build Kivocom.exe first";
        statsPath_ = install_.file(L"stats.txt");
        ASSERT_TRUE(SetEnvironmentVariableW(L"KIVO_RENDERER_STATS", statsPath_.c_str()));
        ASSERT_TRUE(test::MoveCursor(layout_[0].left + 300, layout_[0].top + 200));
    }

    void TearDown() override {
        SetEnvironmentVariableW(L"KIVO_RENDERER_STATS", nullptr);
        if (renderer_ && test::IsRunning(renderer_)) test::TerminateProcessById(renderer_.pid());
        SwitchMonitor("KIVO_TEST_MONITOR_ON", 2);
    }

    void Start(const char* settingsLine) {
        ASSERT_TRUE(test::WriteFileBytes(install_.file(L"dovuvo.dat"), settingsLine));
        renderer_ = test::Start(exe_);
        ASSERT_TRUE(renderer_) << renderer_.startError();
    }

    // Every monitor the system reports now is covered by the renderer.
    bool CoversEveryMonitor() const {
        const std::vector<test::MonitorRect> monitors = test::Monitors();
        for (const test::MonitorRect& m : monitors) {
            if (!test::OnTopAcross(renderer_.pid(), m.rect)) return false;
        }
        return !monitors.empty();
    }

    Stats EndWithKey() {
        EXPECT_TRUE(test::SendKeyInput(VK_SPACE));
        EXPECT_TRUE(test::WaitExit(renderer_, kEndTimeoutMs)) << "the renderer did not end";
        EXPECT_EQ(test::ExitCode(renderer_), 0u);
        std::optional<std::string> text;
        test::WaitUntil([&] { return (text = test::ReadFileBytes(statsPath_)).has_value(); },
                        kEndTimeoutMs);
        EXPECT_TRUE(text.has_value()) << "no diagnostic file";
        return text ? test::ParseKeyValues(*text) : Stats{};
    }

    std::vector<RECT> layout_;
    test::TempDir install_{L"monitor change install"};
    std::wstring exe_, statsPath_;
    Process renderer_;
};

// The second monitor switched off while the show runs, then on again: the show
// goes on, and each time every monitor there is is covered by the renderer.
TEST_F(MonitorChangeTest, AMonitorSwitchedOffAndOnIsCoveredAgain) {
    Start(kShowLine);
    ASSERT_TRUE(test::WaitUntil([&] { return CoversEveryMonitor(); }, kChangeTimeoutMs))
        << "the show did not cover both monitors";

    ASSERT_TRUE(SwitchMonitor("KIVO_TEST_MONITOR_OFF", 1))
        << "the system still reports " << test::Monitors().size() << " monitors";
    ULONGLONG t0 = GetTickCount64();
    // Covered, and the gone monitor's window is gone too: nothing of ours is
    // left outside the monitors there are.
    const bool rebuilt = test::WaitUntil(
        [&] {
            if (!CoversEveryMonitor()) return false;
            for (HWND w : test::TopLevelWindows(renderer_.pid(), true)) {
                const RECT r = test::ScreenRect(w);
                if (EqualRect(&r, &layout_[1])) return false;
            }
            return true;
        },
        kChangeTimeoutMs);
    EXPECT_TRUE(rebuilt) << "the renderer did not cover the one monitor left";
    std::printf("[ figure ] monitor off: covered again %.0f ms after the system reported it\n",
                MsSince(t0));
    EXPECT_TRUE(test::IsRunning(renderer_)) << "the show ended";

    ASSERT_TRUE(SwitchMonitor("KIVO_TEST_MONITOR_ON", 2))
        << "the system still reports " << test::Monitors().size() << " monitors";
    ASSERT_TRUE(SameRects(test::Monitors(), layout_));
    t0 = GetTickCount64();
    EXPECT_TRUE(test::WaitUntil([&] { return CoversEveryMonitor(); }, kChangeTimeoutMs))
        << "the monitor that came back shows the desktop";
    std::printf("[ figure ] monitor on: covered %.0f ms after the system reported it\n",
                MsSince(t0));
    EXPECT_TRUE(test::IsRunning(renderer_)) << "the show ended";

    const Stats stats = EndWithKey();
    EXPECT_EQ(Get(stats, "end_reason"), "key");
    EXPECT_EQ(Get(stats, "screens"), "2");
    EXPECT_GE(std::atoi(Get(stats, "screen_rebuilds").c_str()), 2);
    // The desktop was under the show when the monitor came: the night.
    EXPECT_EQ(Get(stats, "screen1_backdrop"), "night");
    std::printf(
        "[ figure ] screen_rebuilds=%s desk_changes_found=%s desk_checks=%s "
        "desk_check_us=%s\n",
        Get(stats, "screen_rebuilds").c_str(), Get(stats, "desk_changes_found").c_str(),
        Get(stats, "desk_checks").c_str(), Get(stats, "desk_check_us").c_str());
}

// "Force Different Resolution" on two monitors: the primary takes the forced mode,
// the other keeps its own and shows its own desktop wherever the switch put it,
// nothing is rebuilt for the switch or the restore, and the end restores the layout.
TEST_F(MonitorChangeTest, ForcedModeChangesThePrimaryOnly) {
    test::DesktopWindow desktop(layout_[1], 1);
    ASSERT_NE(desktop.hwnd(), nullptr);
    ASSERT_TRUE(test::WaitUntil(
        [&] { return desktop.Share(test::CaptureScreen(layout_[1])) >= 1.0; }, kChangeTimeoutMs))
        << "the second monitor's desktop never showed";

    Start(kForcedLine);
    std::vector<test::MonitorRect> during;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            during = test::Monitors();
            return during.size() == 2 && Width(during[0].rect) == 640 &&
                   Height(during[0].rect) == 480;
        },
        kChangeTimeoutMs))
        << "the primary monitor did not take 640x480";
    EXPECT_EQ(Width(during[1].rect), Width(layout_[1]));
    EXPECT_EQ(Height(during[1].rect), Height(layout_[1]));
    std::printf("[ figure ] during the show: primary %s, other %s\n",
                test::RectText(during[0].rect).c_str(), test::RectText(during[1].rect).c_str());
    ASSERT_TRUE(test::WaitUntil([&] { return CoversEveryMonitor(); }, kChangeTimeoutMs))
        << "the show did not cover both monitors";
    // Comets and fires aside, the other monitor shows the desktop it had before
    // the switch moved it.
    EXPECT_FALSE(test::WaitExit(renderer_, 1500)) << "the show ended by itself";
    const double own = desktop.Share(test::CaptureScreen(during[1].rect));
    std::printf("[ figure ] the other monitor: %.1f%% of its pixels are its own desktop\n",
                100 * own);

    const Stats stats = EndWithKey();
    EXPECT_GE(own, 0.80) << "screen1_backdrop=" << Get(stats, "screen1_backdrop") << " ("
                         << Get(stats, "screen1_detail")
                         << ") screen_rebuilds=" << Get(stats, "screen_rebuilds")
                         << " screen1_rect=" << Get(stats, "screen1_rect");
    EXPECT_EQ(Get(stats, "end_reason"), "key");
    EXPECT_EQ(Get(stats, "display_mode"), "changed") << Get(stats, "display_mode_detail");
    EXPECT_EQ(Get(stats, "display_mode_restored"), "1") << Get(stats, "display_mode_detail");
    EXPECT_EQ(Get(stats, "screens"), "2");
    EXPECT_EQ(Get(stats, "screen1_backdrop"), "capture") << Get(stats, "screen1_detail");
    EXPECT_EQ(Get(stats, "screen_rebuilds"), "0") << "our own switch made the renderer rebuild";
    EXPECT_TRUE(
        test::WaitUntil([&] { return SameRects(test::Monitors(), layout_); }, kChangeTimeoutMs))
        << "the layout was not restored: " << test::RectText(test::Monitors()[0].rect) << " "
        << (test::Monitors().size() > 1 ? test::RectText(test::Monitors()[1].rect) : "");
}

}  // namespace
}  // namespace kivo

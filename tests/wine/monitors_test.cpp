// A real "/S" session on a display with two monitors (scripts/monitors-env.sh sets the
// layout up and names it in KIVO_TEST_MONITORS): every monitor gets the show over its
// own desktop, comets come to every monitor, and input on the second monitor ends the
// renderer and the screen saver. Run only against that display (CTest label
// "monitors"), once per layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testlib/testlib.h"

namespace kivo {
namespace {

using test::Process;

// Generous: a busy 2-core machine under Wine. The real figures are printed.
constexpr DWORD kCoverTimeoutMs = 20000;
constexpr DWORD kEndTimeoutMs = 5000;
// Comets come to every monitor within this time of the show covering them all.
constexpr DWORD kLifeMs = 3000;

// The benchmark's settings line (scripts/show-line.sh): 20 comets, marks 60 s,
// fires 10 s, random colours, no shake, no sound.
constexpr char kShowLine[] = "20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1\r\n";

// Away from comets and fires a monitor shows its desktop: at least this share of
// its pixels equal the desktop exactly. A dark window, a stretched or shifted
// picture, or another monitor's desktop match almost none.
constexpr double kOwnDesktopShare = 0.80;
// The desktop of another monitor, laid over this one at the same place, matches
// at most this share (its colours differ at every pixel).
constexpr double kOtherDesktopShare = 0.05;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

using test::DesktopWindow;
using test::RectText;

// The same for the desktop of another monitor, over the part both sizes share.
double OtherDesktopShare(const test::ScreenImage& shot, const RECT& otherRect, int otherScheme) {
    const int w = std::min(shot.width, Width(otherRect));
    const int h = std::min(shot.height, Height(otherRect));
    size_t same = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (shot.at(x, y) ==
                test::KnownDesktopPixel(x, y, Width(otherRect), Height(otherRect), otherScheme)) {
                ++same;
            }
        }
    }
    return w > 0 && h > 0 ? static_cast<double>(same) / (static_cast<double>(w) * h) : 0.0;
}

// The places where a capture differs from the desktop: what the show drew.
std::vector<bool> DrawnMask(const test::ScreenImage& shot, const DesktopWindow& desktop) {
    std::vector<bool> drawn(shot.pixels.size());
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            drawn[static_cast<size_t>(y) * shot.width + x] = shot.at(x, y) != desktop.at(x, y);
        }
    }
    return drawn;
}

using Stats = std::map<std::string, std::string>;

std::string Get(const Stats& stats, const std::string& key) {
    const auto it = stats.find(key);
    return it == stats.end() ? std::string("(missing)") : it->second;
}

// The integers in a text, in order: "1920x0+1280+1024" and "(0,0)-(1920,1080)" alike.
std::vector<long> Integers(const std::string& text) {
    std::vector<long> out;
    for (size_t i = 0; i < text.size();) {
        const bool sign = text[i] == '-' && i + 1 < text.size() &&
                          std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
                          (i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1])));
        if (std::isdigit(static_cast<unsigned char>(text[i])) || sign) {
            char* end = nullptr;
            out.push_back(std::strtol(text.c_str() + i, &end, 10));
            i = static_cast<size_t>(end - text.c_str());
        } else {
            ++i;
        }
    }
    return out;
}

// True when a screen's rectangle in the diagnostic names this monitor: its left
// and top, and its right and bottom or its width and height.
bool RectNamesMonitor(const std::string& text, const RECT& r) {
    const std::vector<long> n = Integers(text);
    auto has = [&](std::initializer_list<long> want) {
        return std::search(n.begin(), n.end(), want.begin(), want.end()) != n.end();
    };
    return has({r.left, r.top, r.right, r.bottom}) || has({r.left, r.top, Width(r), Height(r)}) ||
           has({Width(r), Height(r), r.left, r.top});
}

double MsSince(const LARGE_INTEGER& t0) {
    LARGE_INTEGER f, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t1);
    return 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) /
           static_cast<double>(f.QuadPart);
}

LARGE_INTEGER Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

// Every monitor of the layout with its own desktop on it, an install folder with
// the real renderer, and the screen saver's "/S" session started over them.
class MonitorsTest : public testing::Test {
protected:
    void SetUp() override {
        monitors_ = test::Monitors();
        const std::vector<RECT> expected = test::ExpectedMonitors();
        ASSERT_FALSE(expected.empty()) << "KIVO_TEST_MONITORS names no layout: run these tests "
                                          "through scripts/monitors-env.sh";
        // The display is the one the layout asked for: otherwise every other
        // check here is about the wrong screen.
        ASSERT_EQ(monitors_.size(), expected.size()) << "monitors reported by the system";
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(EqualRect(&monitors_[i].rect, &expected[i]))
                << "monitor " << i << " is " << RectText(monitors_[i].rect) << ", expected "
                << RectText(expected[i]);
        }
        ASSERT_TRUE(monitors_[0].primary);

        ASSERT_FALSE(install_.path().empty());
        ASSERT_TRUE(test::CopyFileTo(test::JoinPath(test::ProductDir(), test::kRendererExe),
                                     install_.file(test::kRendererExe)))
            << "build Kivocom.exe first";
        ASSERT_TRUE(test::WriteFileBytes(install_.file(L"dovuvo.dat"), kShowLine));
        statsPath_ = install_.file(L"stats.txt");
        ASSERT_TRUE(SetEnvironmentVariableW(L"KIVO_RENDERER_STATS", statsPath_.c_str()));

        for (size_t i = 0; i < monitors_.size(); ++i) {
            desktops_.push_back(
                std::make_unique<DesktopWindow>(monitors_[i].rect, static_cast<int>(i)));
            ASSERT_NE(desktops_.back()->hwnd(), nullptr);
        }
        ASSERT_TRUE(test::WaitUntil([&] {
            for (size_t i = 0; i < monitors_.size(); ++i) {
                if (desktops_[i]->Share(test::CaptureScreen(monitors_[i].rect)) < 1.0) {
                    return false;
                }
            }
            return true;
        })) << "the desktops never showed on their monitors";
    }

    void TearDown() override {
        SetEnvironmentVariableW(L"KIVO_RENDERER_STATS", nullptr);
        // Whatever a failed test left running.
        test::KillProcesses(test::kRendererExe);
    }

    // Starts "/S" with the cursor at `cursor` and waits for the renderer's process.
    void StartSession(POINT cursor) {
        ASSERT_TRUE(test::MoveCursor(cursor.x, cursor.y));
        DeleteFileW(statsPath_.c_str());
        started_ = Now();
        saver_ = test::Start(test::ScrPath(), L"/S");
        ASSERT_TRUE(saver_) << saver_.startError();
        const DWORD pid = test::WaitForProcessStart(test::kRendererExe, kCoverTimeoutMs);
        ASSERT_NE(pid, 0u) << "the session started no renderer";
        renderer_ = test::Attach(pid);
        ASSERT_TRUE(renderer_);
    }

    // The root window at a point of the screen belongs to the renderer.
    bool RendererAt(POINT p) const {
        const HWND w = GetAncestor(WindowFromPoint(p), GA_ROOT);
        return w && test::WindowPid(w) == renderer_.pid();
    }

    // A monitor is covered when the renderer's windows are on top at its centre and
    // its four corners, and the screen there shows that monitor's own desktop.
    bool Covered(size_t i) const {
        const RECT& r = monitors_[i].rect;
        if (!test::OnTopAcross(renderer_.pid(), r)) return false;
        return desktops_[i]->Share(test::CaptureScreen(r)) >= kOwnDesktopShare;
    }

    // Waits until the show covers every monitor; the time since the session
    // started, or -1.
    double WaitCovered() {
        const bool covered = test::WaitUntil(
            [&] {
                for (size_t i = 0; i < monitors_.size(); ++i) {
                    if (!Covered(i)) return false;
                }
                return true;
            },
            kCoverTimeoutMs, 50);
        return covered ? MsSince(started_) : -1;
    }

    // Ends the session with a key and reads the renderer's diagnostic.
    Stats EndWithKeyAndReadStats() {
        EXPECT_TRUE(test::SendKeyInput(VK_SPACE));
        EXPECT_TRUE(test::WaitExit(renderer_, kEndTimeoutMs)) << "the renderer did not end";
        EXPECT_TRUE(test::WaitExit(saver_, kEndTimeoutMs)) << "the screen saver did not end";
        std::optional<std::string> text;
        test::WaitUntil([&] { return (text = test::ReadFileBytes(statsPath_)).has_value(); },
                        kEndTimeoutMs);
        EXPECT_TRUE(text.has_value()) << "no diagnostic file";
        return text ? test::ParseKeyValues(*text) : Stats{};
    }

    std::string Describe(size_t i) const {
        return "monitor " + std::to_string(i) + " " + RectText(monitors_[i].rect);
    }

    std::vector<test::MonitorRect> monitors_;
    std::vector<std::unique_ptr<DesktopWindow>> desktops_;
    test::TempDir install_{L"monitors install"};
    test::InstallDirScope registry_{install_.path()};
    std::wstring statsPath_;
    LARGE_INTEGER started_{};
    Process saver_, renderer_;
};

// Every monitor shows the show over its own desktop, not a dark window and not
// another monitor's desktop; the renderer's diagnostic names each screen.
TEST_F(MonitorsTest, EveryMonitorShowsTheShowOverItsOwnDesktop) {
    StartSession({monitors_[0].rect.left + 300, monitors_[0].rect.top + 200});
    const double coveredMs = WaitCovered();
    // Looked at again once comets and fires have been drawn for a while: the
    // show's own pixels aside, each monitor still shows its own desktop.
    EXPECT_FALSE(test::WaitExit(renderer_, 1500)) << "the show ended by itself";
    for (size_t i = 0; i < monitors_.size(); ++i) {
        SCOPED_TRACE(Describe(i));
        const test::ScreenImage shot = test::CaptureScreen(monitors_[i].rect);
        const double own = desktops_[i]->Share(shot);
        std::printf("[ figure ] %s: %.1f%% of its pixels are its own desktop\n",
                    Describe(i).c_str(), 100 * own);
        EXPECT_GE(own, kOwnDesktopShare) << "the monitor does not show its own desktop";
        for (size_t j = 0; j < monitors_.size(); ++j) {
            if (j == i) continue;
            EXPECT_LE(OtherDesktopShare(shot, monitors_[j].rect, static_cast<int>(j)),
                      kOtherDesktopShare)
                << "monitor " << i << " shows monitor " << j << "'s desktop";
        }
        // The renderer's windows, not the desktop left uncovered.
        EXPECT_TRUE(RendererAt({(monitors_[i].rect.left + monitors_[i].rect.right) / 2,
                                (monitors_[i].rect.top + monitors_[i].rect.bottom) / 2}));
    }
    ASSERT_GE(coveredMs, 0) << "not every monitor was covered within " << kCoverTimeoutMs << " ms";
    std::printf("[ figure ] every monitor covered %.0f ms after the session started\n", coveredMs);
    RecordProperty("covered_ms", std::to_string(coveredMs));

    const Stats stats = EndWithKeyAndReadStats();
    EXPECT_EQ(Get(stats, "screens"), std::to_string(monitors_.size()));
    for (size_t i = 0; i < monitors_.size(); ++i) {
        SCOPED_TRACE(Describe(i));
        const std::string key = "screen" + std::to_string(i);
        std::printf("[ figure ] %s_device=%s %s_rect=%s %s_backdrop=%s\n", key.c_str(),
                    Get(stats, key + "_device").c_str(), key.c_str(),
                    Get(stats, key + "_rect").c_str(), key.c_str(),
                    Get(stats, key + "_backdrop").c_str());
        EXPECT_NE(stats.find(key + "_device"), stats.end());
        EXPECT_NE(stats.find(key + "_backdrop"), stats.end());
        // The screens in any order: some screen's rectangle names this monitor.
        bool named = false;
        for (size_t k = 0; k < monitors_.size(); ++k) {
            named = named || RectNamesMonitor(Get(stats, "screen" + std::to_string(k) + "_rect"),
                                              monitors_[i].rect);
        }
        EXPECT_TRUE(named) << "no screen of the diagnostic is this monitor";
    }
    const double reported = std::atof(Get(stats, "covered_ms").c_str());
    EXPECT_GT(reported, 0) << "covered_ms=" << Get(stats, "covered_ms");
    std::printf("[ figure ] the renderer's covered_ms=%s\n", Get(stats, "covered_ms").c_str());
}

// Comets come to every monitor within 3 s of the show covering them all: the
// show draws there (pixels away from the desktop) and what it drew moves.
TEST_F(MonitorsTest, CometsComeToEveryMonitorWithinThreeSeconds) {
    StartSession({monitors_[0].rect.left + 300, monitors_[0].rect.top + 200});
    ASSERT_GE(WaitCovered(), 0) << "not every monitor was covered";
    const LARGE_INTEGER covered = Now();
    std::vector<std::vector<bool>> first(monitors_.size());
    std::vector<double> aliveMs(monitors_.size(), -1);
    test::WaitUntil(
        [&] {
            bool all = true;
            for (size_t i = 0; i < monitors_.size(); ++i) {
                if (aliveMs[i] >= 0) continue;
                const std::vector<bool> drawn =
                    DrawnMask(test::CaptureScreen(monitors_[i].rect), *desktops_[i]);
                const size_t count =
                    static_cast<size_t>(std::count(drawn.begin(), drawn.end(), true));
                // A few dozen pixels of show, and not the same ones as the first
                // look: something moves there.
                if (count >= 30 && !first[i].empty() && drawn != first[i]) {
                    aliveMs[i] = MsSince(covered);
                } else {
                    all = false;
                }
                if (first[i].empty()) first[i] = drawn;
            }
            return all;
        },
        kLifeMs * 3, 100);
    for (size_t i = 0; i < monitors_.size(); ++i) {
        SCOPED_TRACE(Describe(i));
        std::printf("[ figure ] %s: comets %.0f ms after every monitor was covered\n",
                    Describe(i).c_str(), aliveMs[i]);
        EXPECT_GE(aliveMs[i], 0) << "no comet came to this monitor";
        EXPECT_LE(aliveMs[i], kLifeMs);
    }
    EndWithKeyAndReadStats();
}

// Input on the second monitor ends the session: the renderer and the screen saver
// end, with nothing of theirs left running.
TEST_F(MonitorsTest, InputOnTheSecondMonitorEndsTheSession) {
    ASSERT_GE(monitors_.size(), 2u);
    const RECT& second = monitors_[1].rect;
    const POINT park{(second.left + second.right) / 2, (second.top + second.bottom) / 2};
    struct Ender {
        const char* name;
        std::function<void()> act;
        const char* reason;
    };
    const Ender enders[] = {
        {"mouse moved 60 px on the second monitor", [&] { SetCursorPos(park.x + 60, park.y + 30); },
         "mouse_move"},
        {"left click on the second monitor",
         [] {
             INPUT in[2]{};
             in[0].type = in[1].type = INPUT_MOUSE;
             in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
             in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
             SendInput(2, in, sizeof(INPUT));
         },
         "mouse_button"},
    };
    for (const Ender& e : enders) {
        SCOPED_TRACE(e.name);
        StartSession(park);
        // The renderer's windows are up on every monitor (what they show is the
        // cover test's business).
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                for (const test::MonitorRect& m : monitors_) {
                    if (!RendererAt(
                            {(m.rect.left + m.rect.right) / 2, (m.rect.top + m.rect.bottom) / 2})) {
                        return false;
                    }
                }
                return true;
            },
            kCoverTimeoutMs))
            << "the renderer's windows did not come up on every monitor";
        // Settled: the start-up mouse message has come and gone without ending it.
        ASSERT_FALSE(test::WaitExit(renderer_, 400)) << "the show ended by itself";
        const LARGE_INTEGER t0 = Now();
        e.act();
        ASSERT_TRUE(test::WaitExit(renderer_, kEndTimeoutMs)) << "the renderer did not end";
        EXPECT_TRUE(test::WaitExit(saver_, kEndTimeoutMs)) << "the screen saver did not end";
        std::printf("[ figure ] %s: session ended in %.0f ms\n", e.name, MsSince(t0));
        EXPECT_EQ(test::ExitCode(renderer_), 0u);
        EXPECT_EQ(test::ExitCode(saver_), 0u);
        EXPECT_TRUE(test::FindProcesses(test::kRendererExe).empty()) << "a renderer runs on";
        std::optional<std::string> text;
        test::WaitUntil([&] { return (text = test::ReadFileBytes(statsPath_)).has_value(); },
                        kEndTimeoutMs);
        ASSERT_TRUE(text.has_value()) << "no diagnostic file";
        EXPECT_EQ(Get(test::ParseKeyValues(*text), "end_reason"), e.reason);
    }
}

}  // namespace
}  // namespace kivo

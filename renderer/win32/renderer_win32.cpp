// The renderer's Win32 shell: its windows, one per monitor, and their
// messages. The shows (simulation and drawing) are the portable
// kivo::show::Show, stepped together by renderer/shell.h's FrameLoop; the
// screens, the files the renderer starts from, the clock and the diagnostic
// file have files of their own.
#include "renderer/win32/renderer_win32.h"

#include <windows.h>
// After windows.h.
#include <psapi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "renderer/input.h"
#include "renderer/screens.h"
#include "renderer/shell.h"
#include "renderer/show/show.h"
#include "renderer/win32/desk_win32.h"
#include "renderer/win32/diagnostics_win32.h"
#include "renderer/win32/display_mode_win32.h"
#include "renderer/win32/frame_clock_win32.h"
#include "renderer/win32/loop_stats_win32.h"
#include "renderer/win32/present_win32.h"
#include "renderer/win32/screen_win32.h"
#include "renderer/win32/sound_out_win32.h"
#include "renderer/win32/start_files_win32.h"
#include "settings/install_folder.h"
#include "win32/handles_win32.h"
#include "win32/stats_file_win32.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace kivo::renderer {
namespace {

constexpr wchar_t kShowClass[] = L"KivocomShow";
constexpr wchar_t kDarkClass[] = L"KivocomDark";

// GUID_CONSOLE_DISPLAY_STATE, spelled out so that no GUID library is needed.
constexpr GUID kConsoleDisplayState = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

std::string RectText(const image::Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "x" +
           std::to_string(r.h);
}

class Renderer {
public:
    int Run();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    bool RegisterClasses();
    // Screens for `plan`, reusing those of `keep` that still fit it; false
    // when not even the first screen got a window.
    bool BuildScreens(const DeskPlan& plan, std::vector<std::unique_ptr<Screen>> keep);
    void RebuildScreens();
    // Sets rebuildPending_ when the desk no longer matches the screens.
    void WatchDesk(int64_t now);
    Screen* ScreenOf(HWND hwnd);
    void Frame(int64_t now);
    bool PumpMessages();
    // Input that may end the show: ends it when the rule says so.
    void OnInput(Input input, POINT screen = {}, int dpi = 96);
    void End(EndReason reason);
    void OnDisplayPower(bool on);
    void OnImpact(int screen, const show::ImpactEvent& e);
    void WriteStats(const std::wstring& path);

    HINSTANCE instance_ = GetModuleHandleW(nullptr);
    std::wstring dir_;
    SettingsLoad settings_;
    BackgroundLoad background_;
    image::Image snapshot_;  // the primary monitor's picture, until its show takes it
    DesktopCopies copies_;   // the other monitors' pictures, until their shows take them
    DisplayModeScope mode_;
    bool ownModeChange_ = false;  // our own switch or restore is under way
    std::optional<FrameClock> clock_;
    int refreshHz_ = 60;
    SoundOut sound_;
    std::string soundStatus_ = "off";
    PresentMode presentMode_ = PresentMode::FromEnvironment();

    DeskPlan plan_;
    std::vector<std::unique_ptr<Screen>> screens_;
    FrameLoop loop_;
    bool rebuildPending_ = false;
    bool rebuilding_ = false;
    int rebuilds_ = 0;
    int64_t lastDeskCheck_ = 0;
    int deskChecks_ = 0;
    int deskChanges_ = 0;  // changes that the watch found, not a message
    int64_t deskCheckTicks_ = 0;
    HPOWERNOTIFY powerNotify_ = nullptr;
    HWND powerWindow_ = nullptr;  // the window powerNotify_ reports to
    uint64_t seed_ = 0;
    uint64_t soundSeed_ = 0;

    bool running_ = true;
    std::string endReason_;
    bool displayOff_ = false;
    int displayOffCount_ = 0;
    int64_t displayOffSince_ = 0;
    int64_t pausedTicks_ = 0;  // time spent with the display off
    EndOnInput endRule_;
    // After our own mode switch the system may move the pointer (onto the
    // smaller primary monitor) a while after the switch returned: moves
    // until this time only set where the pointer is.
    int64_t settleUntil_ = 0;
    int settleMoves_ = 0;

    int64_t startTime_ = Now();
    int64_t lastStep_ = 0;
    LoopStats loopStats_{startTime_,
                         [this](int screen, const show::ImpactEvent& e) { OnImpact(screen, e); }};
};

int Renderer::Run() {
    dir_ = ProgramDir();
    // The desk as the user left it, before any window of ours and before a
    // mode switch moves the monitors beside the primary: the launcher's
    // snapshot has the primary, our own copies the others.
    const int primaryWidth = GetSystemMetrics(SM_CXSCREEN);
    const int primaryHeight = GetSystemMetrics(SM_CYSCREEN);
    copies_ = CopyMonitors(PlanDesk(ListMonitors(), primaryWidth, primaryHeight));
    background_ =
        LoadAndDeleteBackground(settings::SnapshotPath(dir_), primaryWidth, primaryHeight);
    snapshot_ = std::move(background_.picture);
    settings_ = LoadSettings(dir_);

    ownModeChange_ = true;
    mode_.Apply(settings_.record.ForceResolution, settings_.record.ResolutionIndex);
    ownModeChange_ = false;
    refreshHz_ = DisplayRefreshHz();

    // Seeded from the clock: every session is a different show.
    seed_ = static_cast<uint64_t>(startTime_) * 0x9E3779B97F4A7C15ull ^
            (uint64_t{GetCurrentProcessId()} << 32) ^ GetTickCount();
    soundSeed_ = seed_ ^ 0xA5A5A5A55A5A5A5Aull;

    const char* startError = nullptr;
    if (!RegisterClasses()) {
        startError = "RegisterClass";
    } else if (!BuildScreens(PlanDesk(ListMonitors(), GetSystemMetrics(SM_CXSCREEN),
                                      GetSystemMetrics(SM_CYSCREEN)),
                             {})) {
        startError = "CreateWindow";
    }
    if (startError) {
        endReason_ = std::string("start failed: ") + startError + " " + ErrorDetail(GetLastError());
    } else {
        if (settings_.record.Sound != 0) {
            soundStatus_ = sound_.Open() ? "opened" : "unavailable: " + sound_.why();
        }
        clock_.emplace();
        clock_->Start(refreshHz_);
        lastStep_ = Now();
        lastDeskCheck_ = lastStep_;
        if (mode_.result() == ModeSwitch::Changed) {
            constexpr double kModeSettleSeconds = 1.0;
            settleUntil_ = lastStep_ + static_cast<int64_t>(kModeSettleSeconds * TicksPerSecond());
        }

        const HANDLE soundEvent = sound_.event();
        while (running_) {
            if (!PumpMessages() || !running_) break;
            if (!displayOff_) WatchDesk(Now());
            if (rebuildPending_) RebuildScreens();
            if (!displayOff_) {
                const int64_t now = Now();
                if (clock_->Due(now)) {
                    Frame(now);
                    clock_->Advance(now);
                }
                sound_.Pump();
            }
            clock_->Wait(&soundEvent, soundEvent ? 1 : 0, !displayOff_);
        }
    }

    // Teardown: silence, then the desktop's own display mode. The windows are
    // left to the end of the process, which takes them down at once; hiding
    // or destroying them first costs up to 2 s under Wine (it waits for a
    // window manager to confirm the unmapping) and gains the user nothing.
    loopStats_.LoopEnded(Now());
    sound_.Pause(true);
    if (powerNotify_) UnregisterPowerSettingNotification(powerNotify_);
    ownModeChange_ = true;
    mode_.Restore();
    ownModeChange_ = false;
    for (const std::unique_ptr<Screen>& s : screens_) s->LeaveWindow();

    const std::wstring statsPath = win32::StatsFile::PathFromEnvironment(kStatsVariable);
    if (!statsPath.empty()) WriteStats(statsPath);
    return startError ? 1 : 0;
}

bool Renderer::RegisterClasses() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance_;
    wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
    wc.hCursor = nullptr;        // no cursor over the show
    wc.hbrBackground = nullptr;  // every pixel is painted by Present
    wc.lpszClassName = kShowClass;
    if (!RegisterClassExW(&wc)) return false;
    wc.style = 0;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kDarkClass;
    return RegisterClassExW(&wc) != 0;
}

bool Renderer::BuildScreens(const DeskPlan& plan, std::vector<std::unique_ptr<Screen>> keep) {
    plan_ = plan;
    loop_.clear();
    std::vector<std::unique_ptr<Screen>> screens;
    std::vector<Screen*> fresh;
    const show::ShowOptions options = show::OptionsFromSettings(settings_.record);
    for (size_t i = 0; i < plan.screens.size(); ++i) {
        const ScreenPlan& p = plan.screens[i];
        // A screen whose monitor did not change keeps its window and show.
        auto same = std::find_if(keep.begin(), keep.end(), [&](const std::unique_ptr<Screen>& s) {
            return s && s->plan().monitor.device == p.monitor.device &&
                   s->rect() == p.monitor.rect && s->plan().show == p.show;
        });
        if (same != keep.end()) {
            screens.push_back(std::move(*same));
            continue;
        }
        auto screen = std::make_unique<Screen>(p);
        if (!p.show) {
            if (p.night) {
                screen->MakeNight(p.why);
            } else {
                screen->MakeDark(p.why);
            }
        } else if (p.monitor.primary && !snapshot_.empty()) {
            screen->MakeShow(options, ScreenSeed(seed_, static_cast<int>(i)), snapshot_,
                             Backdrop::Snapshot, presentMode_);
            snapshot_ = image::Image();  // the show keeps its own copy
        } else {
            auto copy = copies_.find(p.monitor.device);
            const bool have = copy != copies_.end() && copy->second.picture &&
                              copy->second.picture->width() == p.monitor.rect.w &&
                              copy->second.picture->height() == p.monitor.rect.h;
            screen->MakeShow(options, ScreenSeed(seed_, static_cast<int>(i)),
                             have ? *copy->second.picture : image::Image(), Backdrop::Capture,
                             presentMode_);
            if (copy != copies_.end()) copies_.erase(copy);  // in memory only while needed
        }
        fresh.push_back(screen.get());
        screens.push_back(std::move(screen));
    }
    snapshot_ = image::Image();
    copies_.clear();

    // Topmost, no caption or border, not in the taskbar.
    constexpr DWORD kStyle = WS_POPUP;
    constexpr DWORD kExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    for (Screen* s : fresh) {
        const image::Rect& r = s->rect();
        s->SetWindow(CreateWindowExW(kExStyle, s->show() ? kShowClass : kDarkClass, L"Kivocom",
                                     kStyle, r.x, r.y, r.w, r.h, nullptr, nullptr, instance_,
                                     this));
        // A missing window only leaves its monitor uncovered; the first
        // screen's is checked below.
        if (s->window()) s->SetDpi(static_cast<int>(WindowDpi(s->window())));
    }
    screens_ = std::move(screens);
    for (const std::unique_ptr<Screen>& s : screens_) {
        if (s->show() && s->window()) loop_.add(*s->show(), *s);
    }
    if (screens_.empty() || !screens_.front()->window()) return false;

    HWND main = screens_.front()->window();
    if (powerWindow_ != main) {
        // Without it the show simply runs on while the display is off.
        if (powerNotify_) UnregisterPowerSettingNotification(powerNotify_);
        powerNotify_ = RegisterPowerSettingNotification(main, &kConsoleDisplayState,
                                                        DEVICE_NOTIFY_WINDOW_HANDLE);
        powerWindow_ = main;
    }
    for (Screen* s : fresh) {
        if (s->window() && s->window() != main) ShowWindow(s->window(), SW_SHOWNOACTIVATE);
    }
    if (std::find(fresh.begin(), fresh.end(), screens_.front().get()) != fresh.end()) {
        ShowWindow(main, SW_SHOW);
        SetForegroundWindow(main);  // refused when another program holds the foreground
        SetFocus(main);
    }
    while (ShowCursor(FALSE) >= 0) {
    }
    for (Screen* s : fresh) {
        if (s->window()) UpdateWindow(s->window());
    }
    // Monitors that went: their windows go with them, once the new ones are
    // up, so that the activation stays with ours.
    keep.clear();
    return true;
}

void Renderer::RebuildScreens() {
    rebuildPending_ = false;
    ++rebuilds_;
    // The desktop is under our own windows now: new monitors get the night.
    // Windows of ours coming and going pass the activation among themselves.
    rebuilding_ = true;
    BuildScreens(
        PlanDesk(ListMonitors(), GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)),
        std::move(screens_));
    rebuilding_ = false;
    // Whatever failed, the loop goes on with the screens it has.
}

void Renderer::WatchDesk(int64_t now) {
    // Monitors can come and go without a WM_DISPLAYCHANGE (Wine on RandR
    // sends none): a look at the list once a second keeps every monitor
    // covered anyway. Our own mode switch and restore happen outside the
    // loop, so what it finds is never our doing.
    constexpr double kDeskCheckSeconds = 1.0;
    if (rebuildPending_ || TicksToSeconds(now - lastDeskCheck_) < kDeskCheckSeconds) return;
    lastDeskCheck_ = now;
    ++deskChecks_;
    const DeskPlan desk =
        PlanDesk(ListMonitors(), GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    deskCheckTicks_ += Now() - now;
    if (!SameScreens(desk, plan_)) {
        ++deskChanges_;
        rebuildPending_ = true;
    }
}

Screen* Renderer::ScreenOf(HWND hwnd) {
    for (const std::unique_ptr<Screen>& s : screens_) {
        if (s->window() == hwnd) return s.get();
    }
    return nullptr;
}

void Renderer::Frame(int64_t now) {
    // The shows advance by the time that really passed, so a late frame
    // catches up in time, not in frame count.
    loopStats_.BeginFrame(now);
    loop_.frame(TicksToSeconds(now - lastStep_), &loopStats_);
    lastStep_ = now;
    loopStats_.EndFrame();
}

void Renderer::OnImpact(int screen, const show::ImpactEvent& e) {
    // The loop's screens are ours in order, less the dark ones.
    int n = -1;
    for (const std::unique_ptr<Screen>& s : screens_) {
        if (!(s->show() && s->window()) || ++n != screen) continue;
        sound_.Play(soundSeed_++, e.strength, ImpactPan(s->rect().x + double{e.x}, plan_.desk));
        return;
    }
}

bool Renderer::PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            End(EndReason::Quit);
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

void Renderer::End(EndReason reason) {
    if (!running_) return;
    running_ = false;
    endReason_ = EndReasonName(reason);
}

void Renderer::OnInput(Input input, POINT screen, int dpi) {
    if (input == Input::MouseMove && settleUntil_ && Now() < settleUntil_) {
        ++settleMoves_;
        endRule_.Rebase(screen.x, screen.y);
        return;
    }
    const EndReason reason = endRule_.Decide(input, screen.x, screen.y, dpi);
    if (reason != EndReason::None) End(reason);
}

void Renderer::OnDisplayPower(bool on) {
    if (on == !displayOff_) return;
    displayOff_ = !on;
    sound_.Pause(displayOff_);
    const int64_t now = Now();
    if (displayOff_) {
        ++displayOffCount_;
        displayOffSince_ = now;
        return;
    }
    pausedTicks_ += now - displayOffSince_;
    if (clock_) {
        // Start afresh: no catching up on the dark minutes.
        clock_->Restart();
        lastStep_ = now;
        loopStats_.Restart();
    }
}

LRESULT CALLBACK Renderer::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Renderer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self ? self->HandleMessage(hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT Renderer::HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Screen* screen = ScreenOf(hwnd);
    const bool painted = screen && screen->paints();
    switch (msg) {
        case WM_SETCURSOR:
            SetCursor(nullptr);
            return TRUE;
        case WM_ERASEBKGND:
            if (painted) return 1;  // WM_PAINT covers it all
            break;
        case WM_PAINT:
            if (painted) {
                PAINTSTRUCT ps;
                // What was uncovered, from the frame buffer: it always
                // holds the whole of the last frame.
                HDC dc = BeginPaint(hwnd, &ps);
                screen->Paint(dc, ps.rcPaint);
                EndPaint(hwnd, &ps);
                return 0;
            }
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            OnInput(Input::Key);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            OnInput(Input::MouseButton);
            return 0;
        case WM_MOUSEMOVE: {
            POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            ClientToScreen(hwnd, &p);
            // Judged at the DPI of the monitor the pointer is over.
            OnInput(Input::MouseMove, p, screen ? screen->dpi() : 96);
            return 0;
        }
        case WM_DPICHANGED:
            // The window keeps covering its monitor; only the threshold follows.
            if (screen) screen->SetDpi(LOWORD(wp));
            return 0;
        case WM_ACTIVATEAPP:
            // Activation passing between our own windows is no reason to end.
            if (!wp && !rebuilding_ && static_cast<DWORD>(lp) != GetCurrentThreadId()) {
                OnInput(Input::Deactivated);
            }
            return 0;
        case WM_DISPLAYCHANGE:
            // Monitors came, went or changed mode: cover the desk as it is
            // now, unless the change is our own switch or restore.
            if (!ownModeChange_) rebuildPending_ = true;
            break;
        case WM_POWERBROADCAST:
            if (wp == PBT_APMSUSPEND) {
                OnInput(Input::Suspend);
            } else if (wp == PBT_POWERSETTINGCHANGE && lp) {
                const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lp);
                if (IsEqualGUID(setting->PowerSetting, kConsoleDisplayState) &&
                    setting->DataLength >= sizeof(DWORD)) {
                    DWORD state;
                    memcpy(&state, setting->Data, sizeof(state));
                    OnDisplayPower(state != 0);  // 0 off, 1 on, 2 dimmed
                }
            }
            return TRUE;
        case WM_SYSCOMMAND:
            // No second screen saver over this one.
            if ((wp & 0xFFF0) == SC_SCREENSAVE) return 0;
            if ((wp & 0xFFF0) == SC_CLOSE) {
                OnInput(Input::Close);
                return 0;
            }
            break;
        case WM_CLOSE:
            OnInput(Input::Close);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void Renderer::WriteStats(const std::wstring& path) {
    FILETIME created, exited, kernel, user;
    double cpuMs = -1;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        auto ms = [](const FILETIME& t) {
            return static_cast<double>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 1e4;
        };
        cpuMs = ms(kernel) + ms(user);
    }
    const double runMs = TicksToSeconds(Now() - startTime_) * 1000.0;
    // Keys of one screen are the first screen's (the primary monitor's).
    const Screen* first = screens_.empty() ? nullptr : screens_.front().get();
    const WindowPresenter* presenter = first ? first->presenter() : nullptr;

    win32::StatsFile d;
    d.AddNumber("run_ms", runMs);
    loopStats_.Write(d);
    d.AddCount("missed_deadlines", clock_ ? clock_->missed() : 0);
    d.Add("present_mode", presentMode_.name());
    d.AddNumber("present_clusters_mean", presenter ? presenter->meanClusters() : 0.0);
    d.AddNumber("present_blits_mean", presenter ? presenter->meanBlits() : 0.0);
    d.AddNumber("present_sent_share", presenter ? presenter->sentShare() : 0.0);
    d.AddNumber("present_copied_share", presenter ? presenter->copiedShare() : 0.0);
    d.AddNumber("present_rects_mean", presenter ? presenter->meanRects() : 0.0);
    d.AddNumber("present_damage_share", presenter ? presenter->damageShare() : 0.0);
    // What the window should show now: a test compares it with the screen.
    d.Add("frame_checksum", first ? first->FrameChecksum() : "");
    d.AddNumber("cpu_ms", cpuMs);
    // The most memory the process has held: files in the shared folder must
    // not be able to raise it.
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    const bool haveMemory = GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
    d.AddCount("peak_working_set_kb",
               haveMemory ? static_cast<long long>(memory.PeakWorkingSetSize / 1024) : -1);
    d.AddCount("peak_commit_kb",
               haveMemory ? static_cast<long long>(memory.PeakPagefileUsage / 1024) : -1);
    d.AddCount("working_set_kb",
               haveMemory ? static_cast<long long>(memory.WorkingSetSize / 1024) : -1);
    d.AddNumber("cpu_percent", runMs > 0 ? 100.0 * cpuMs / runMs : 0.0);
    d.AddCount("refresh_hz", refreshHz_);
    d.AddCount("width", first ? first->rect().w : 0);
    d.AddCount("height", first ? first->rect().h : 0);
    d.AddCount("screens", static_cast<long long>(screens_.size()));
    for (size_t i = 0; i < screens_.size(); ++i) {
        const Screen& s = *screens_[i];
        const std::string key = "screen" + std::to_string(i) + "_";
        d.Add(key + "device", s.plan().monitor.device);
        d.Add(key + "rect", RectText(s.rect()));
        d.Add(key + "backdrop", BackdropName(s.backdrop()));
        d.Add(key + "detail", s.detail());
        d.AddCount(key + "dpi", s.dpi());
        d.Add(key + "frame_checksum", s.FrameChecksum());
    }
    d.AddCount("screen_rebuilds", rebuilds_);
    d.AddCount("desk_checks", deskChecks_);
    d.AddCount("desk_changes_found", deskChanges_);
    d.AddNumber("desk_check_us",
                deskChecks_ ? TicksToSeconds(deskCheckTicks_) * 1e6 / deskChecks_ : 0.0);
    d.Add("timer", !clock_                    ? "none"
                   : clock_->timerless()      ? "timeout"
                   : clock_->highResolution() ? "high_resolution"
                                              : "standard");
    const int64_t paused = pausedTicks_ + (displayOff_ ? Now() - displayOffSince_ : 0);
    d.AddCount("mode_settle_moves", settleMoves_);
    d.AddCount("display_off_count", displayOffCount_);
    d.AddNumber("paused_ms", TicksToSeconds(paused) * 1000.0);
    d.Add("sound", soundStatus_);
    d.Add("sound_opened", sound_.opened() ? "1" : "0");
    d.Add("display_mode", ModeSwitchName(mode_.result()));
    d.Add("display_mode_changed", mode_.result() == ModeSwitch::Changed ? "1" : "0");
    d.Add("display_mode_restored", mode_.restored() ? "1" : "0");
    d.Add("display_mode_detail", mode_.detail());
    d.Add("bg", BackgroundStatusName(background_.status));
    d.Add("bg_detail", background_.detail);
    d.Add("bg_deleted", background_.deleted ? "1" : "0");
    d.Add("settings", SettingsStatusName(settings_.status));
    d.Add("settings_detail", settings_.detail);
    d.Add("end_reason", endReason_);
    d.Write(path);
}

}  // namespace

int RunRenderer() {
    try {
        // On the heap: the statistics' histograms are not small.
        auto renderer = std::make_unique<Renderer>();
        return renderer->Run();
    } catch (const std::exception&) {
        // Out of memory outside a show (a show short of memory becomes a
        // dark window); the display mode was restored by the scope on the
        // way out.
        return 1;
    }
}

}  // namespace kivo::renderer

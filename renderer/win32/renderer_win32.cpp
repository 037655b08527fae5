// The renderer's Win32 shell: its windows, the frame loop and input. The show
// itself (simulation and drawing) is the portable kivo::show::Show; the files
// it starts from, the screen and the diagnostic file have files of their own.
#include "renderer/win32/renderer_win32.h"

#include <windows.h>
// After windows.h.
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "renderer/input.h"
#include "renderer/show/show.h"
#include "renderer/win32/diagnostics_win32.h"
#include "renderer/win32/display_mode_win32.h"
#include "renderer/win32/frame_clock_win32.h"
#include "renderer/win32/frame_stats.h"
#include "renderer/win32/present_win32.h"
#include "renderer/win32/screen_win32.h"
#include "renderer/win32/sound_out_win32.h"
#include "renderer/win32/start_files_win32.h"
#include "settings/install_folder.h"
#include "win32/handles_win32.h"
#include "win32/stats_file_win32.h"

namespace kivo::renderer {
namespace {

using win32::UniqueWindow;

constexpr wchar_t kShowClass[] = L"KivocomShow";
constexpr wchar_t kDarkClass[] = L"KivocomDark";

// Longest time one frame may advance the show: after a stall (a debugger, a
// suspended VM) the show goes on instead of fast-forwarding.
constexpr double kMaxStepSeconds = 0.25;

// GUID_CONSOLE_DISPLAY_STATE, spelled out so that no GUID library is needed.
constexpr GUID kConsoleDisplayState = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

// The frame's checksum (image::PixelChecksum, 16 hexadecimal digits) over its
// colours alone, 0x00RRGGBB: as a capture of the screen gives them.
std::string FrameChecksum(const image::PixelBuffer& frame) {
    const uint64_t h = image::PixelChecksum(frame, image::kColourBits);
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

class Renderer {
public:
    int Run();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    bool RegisterClasses();
    bool CreateWindows(const Monitors& monitors);
    bool CreateFrameBuffer(int width, int height);
    void Frame(int64_t now);
    bool PumpMessages();
    // Input that may end the show: ends it when the rule says so.
    void OnInput(Input input, POINT screen = {});
    void End(EndReason reason);
    void OnDisplayPower(bool on);
    void WriteStats(const std::wstring& path);

    HINSTANCE instance_ = GetModuleHandleW(nullptr);
    std::wstring dir_;
    SettingsLoad settings_;
    BackgroundLoad background_;
    DisplayModeScope mode_;
    std::optional<FrameClock> clock_;
    int refreshHz_ = 60;
    SoundOut sound_;
    std::string soundStatus_ = "off";
    FrameStats stats_;
    FrameStats drawCost_;     // step + draw, per frame
    FrameStats presentCost_;  // the blits to the window, per frame
    WindowPresenter presenter_{PresentMode::FromEnvironment()};

    UniqueWindow window_;
    HDC windowDC_ = nullptr;
    std::vector<UniqueWindow> darkWindows_;
    HPOWERNOTIFY powerNotify_ = nullptr;
    int width_ = 0, height_ = 0;
    FrameBuffer buffer_;
    image::PixelBuffer frame_;

    std::optional<show::Show> show_;
    uint64_t soundSeed_ = 0;

    bool running_ = true;
    std::string endReason_;
    bool displayOff_ = false;
    int displayOffCount_ = 0;
    int64_t displayOffSince_ = 0;
    int64_t pausedTicks_ = 0;  // time spent with the display off
    EndOnInput endRule_;

    int64_t startTime_ = 0;
    int64_t endTime_ = 0;     // when the loop ended
    int64_t firstFrame_ = 0;  // when the loop showed its first frame
    int64_t lastFrame_ = 0;   // 0: the next frame starts a new interval series
    int64_t lastStep_ = 0;
};

int Renderer::Run() {
    startTime_ = Now();
    dir_ = ProgramDir();
    // The screen the launcher took its snapshot of: before any mode switch.
    background_ = LoadAndDeleteBackground(
        settings::SnapshotPath(dir_), GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    settings_ = LoadSettings(dir_);

    mode_.Apply(settings_.record.ForceResolution, settings_.record.ResolutionIndex);
    refreshHz_ = DisplayRefreshHz();

    const Monitors monitors = FindMonitors();
    width_ = std::max<int>(1, monitors.primary.right - monitors.primary.left);
    height_ = std::max<int>(1, monitors.primary.bottom - monitors.primary.top);

    // Seeded from the clock: every session is a different show.
    const uint64_t seed = static_cast<uint64_t>(startTime_) * 0x9E3779B97F4A7C15ull ^
                          (uint64_t{GetCurrentProcessId()} << 32) ^ GetTickCount();
    soundSeed_ = seed ^ 0xA5A5A5A55A5A5A5Aull;
    show_.emplace(show::OptionsFromSettings(settings_.record), width_, height_, seed);
    show_->setFullRedraw(presenter_.mode().whole);
    show_->setBackground(background_.picture);
    background_.picture = image::Image();  // the show keeps its own copy

    const char* startError = nullptr;
    if (!RegisterClasses()) {
        startError = "RegisterClass";
    } else if (!CreateFrameBuffer(width_, height_)) {
        startError = "frame buffer";
    } else if (!CreateWindows(monitors)) {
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

        const HANDLE soundEvent = sound_.event();
        while (running_) {
            if (!PumpMessages() || !running_) break;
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
    endTime_ = Now();
    sound_.Pause(true);
    if (powerNotify_) UnregisterPowerSettingNotification(powerNotify_);
    mode_.Restore();
    window_.release();
    for (UniqueWindow& dark : darkWindows_) dark.release();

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

bool Renderer::CreateFrameBuffer(int width, int height) {
    if (!buffer_.Create(width, height)) return false;
    frame_ = FramePixels(buffer_);
    // The first picture is ready before the window shows.
    show_->step(0.0);
    show_->draw(frame_);
    return true;
}

bool Renderer::CreateWindows(const Monitors& monitors) {
    // Topmost, no caption or border, not in the taskbar.
    constexpr DWORD kStyle = WS_POPUP;
    constexpr DWORD kExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    for (const RECT& r : monitors.others) {
        HWND dark =
            CreateWindowExW(kExStyle, kDarkClass, L"Kivocom", kStyle, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance_, this);
        if (dark) darkWindows_.emplace_back(dark);  // a missing one only leaves a monitor uncovered
    }
    const RECT& p = monitors.primary;
    window_.reset(CreateWindowExW(kExStyle, kShowClass, L"Kivocom", kStyle, p.left, p.top, width_,
                                  height_, nullptr, nullptr, instance_, this));
    if (!window_.get()) return false;
    windowDC_ = GetDC(window_.get());  // the class's own DC (CS_OWNDC): kept, never released

    endRule_.SetDpi(static_cast<int>(WindowDpi(window_.get())));
    // Without it the show simply runs on while the display is off.
    powerNotify_ = RegisterPowerSettingNotification(window_.get(), &kConsoleDisplayState,
                                                    DEVICE_NOTIFY_WINDOW_HANDLE);

    for (const UniqueWindow& dark : darkWindows_) ShowWindow(dark.get(), SW_SHOWNOACTIVATE);
    ShowWindow(window_.get(), SW_SHOW);
    SetForegroundWindow(window_.get());  // refused when another program holds the foreground
    SetFocus(window_.get());
    while (ShowCursor(FALSE) >= 0) {
    }
    UpdateWindow(window_.get());
    return true;
}

void Renderer::Frame(int64_t now) {
    // The show advances by the time that really passed, so a late frame
    // catches up in time, not in frame count.
    const double dt = std::min(TicksToSeconds(now - lastStep_), kMaxStepSeconds);
    lastStep_ = now;
    show_->step(dt);
    for (const show::ImpactEvent& e : show_->takeEvents()) {
        const float pan = std::clamp(e.x / static_cast<float>(width_) * 2.0f - 1.0f, -1.0f, 1.0f);
        sound_.Play(soundSeed_++, e.strength, pan * 0.7f);
    }
    show_->draw(frame_);
    const int64_t drawn = Now();
    presenter_.Present(windowDC_, buffer_.dc(), width_, height_, show_->damage());
    const int64_t presented = Now();
    stats_.AddFrame(lastFrame_ ? TicksToSeconds(now - lastFrame_) * 1000.0 : -1.0);
    drawCost_.AddFrame(TicksToSeconds(drawn - now) * 1000.0);
    presentCost_.AddFrame(TicksToSeconds(presented - drawn) * 1000.0);
    if (!firstFrame_) firstFrame_ = now;
    lastFrame_ = now;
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

void Renderer::OnInput(Input input, POINT screen) {
    const EndReason reason = endRule_.Decide(input, screen.x, screen.y);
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
        lastFrame_ = 0;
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
    switch (msg) {
        case WM_SETCURSOR:
            SetCursor(nullptr);
            return TRUE;
        case WM_ERASEBKGND:
            if (hwnd == window_.get()) return 1;  // WM_PAINT covers it all
            break;
        case WM_PAINT:
            if (hwnd == window_.get()) {
                PAINTSTRUCT ps;
                // What was uncovered, from the frame buffer: it always
                // holds the whole of the last frame.
                HDC dc = BeginPaint(hwnd, &ps);
                WindowPresenter::Paint(dc, buffer_.dc(), ps.rcPaint);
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
            OnInput(Input::MouseMove, p);
            return 0;
        }
        case WM_ACTIVATEAPP:
            if (!wp) OnInput(Input::Deactivated);
            return 0;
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

    win32::StatsFile d;
    d.AddCount("frames", stats_.frames());
    d.AddNumber("run_ms", runMs);
    d.AddNumber("startup_ms",
                firstFrame_ ? TicksToSeconds(firstFrame_ - startTime_) * 1000.0 : -1.0);
    d.AddNumber("loop_ms",
                firstFrame_ && endTime_ ? TicksToSeconds(endTime_ - firstFrame_) * 1000.0 : -1.0);
    d.AddCount("missed_deadlines", clock_ ? clock_->missed() : 0);
    d.AddNumber("teardown_ms", endTime_ ? TicksToSeconds(Now() - endTime_) * 1000.0 : -1.0);
    d.AddNumber("mean_interval_ms", stats_.meanMs());
    d.AddNumber("worst_interval_ms", stats_.worstMs());
    d.AddNumber("p95_interval_ms", stats_.PercentileMs(0.95));
    d.AddNumber("draw_mean_ms", drawCost_.meanMs());
    d.AddNumber("draw_p95_ms", drawCost_.PercentileMs(0.95));
    d.AddNumber("present_mean_ms", presentCost_.meanMs());
    d.AddNumber("present_p95_ms", presentCost_.PercentileMs(0.95));
    d.Add("present_mode", presenter_.mode().name());
    d.AddNumber("present_clusters_mean", presenter_.meanClusters());
    d.AddNumber("present_blits_mean", presenter_.meanBlits());
    d.AddNumber("present_sent_share", presenter_.sentShare());
    d.AddNumber("present_copied_share", presenter_.copiedShare());
    d.AddNumber("present_rects_mean", presenter_.meanRects());
    d.AddNumber("present_damage_share", presenter_.damageShare());
    // What the window should show now: a test compares it with the screen.
    d.Add("frame_checksum", FrameChecksum(frame_));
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
    d.AddCount("width", width_);
    d.AddCount("height", height_);
    d.Add("timer", !clock_                    ? "none"
                   : clock_->timerless()      ? "timeout"
                   : clock_->highResolution() ? "high_resolution"
                                              : "standard");
    const int64_t paused = pausedTicks_ + (displayOff_ ? Now() - displayOffSince_ : 0);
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
        // On the heap: the statistics' histogram is not small.
        auto renderer = std::make_unique<Renderer>();
        return renderer->Run();
    } catch (const std::exception&) {
        // Out of memory for the frame or the snapshot; the display mode was
        // restored by the scope on the way out.
        return 1;
    }
}

}  // namespace kivo::renderer

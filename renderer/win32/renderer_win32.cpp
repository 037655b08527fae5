// The renderer's Win32 shell: files, windows, the frame loop and input. The
// show itself (simulation and drawing) is the portable kivo::show::Show.
#include "renderer/win32/renderer_win32.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/handles_win32.h"
#include "image/bmp.h"
#include "image/image.h"
#include "renderer/show/show.h"
#include "renderer/win32/display_mode_win32.h"
#include "renderer/win32/frame_clock_win32.h"
#include "renderer/win32/frame_stats.h"
#include "renderer/win32/sound_out_win32.h"
#include "settings/settings_file.h"
#include "settings/settings_io_win32.h"

namespace kivo::renderer {
namespace {

constexpr wchar_t kShowClass[] = L"KivocomShow";
constexpr wchar_t kDarkClass[] = L"KivocomDark";
constexpr wchar_t kBackgroundFile[] = L"BG.BMP";

// A mouse move ends the show once it has gone this far (at 96 DPI) from the
// first position seen, so that a nudge of the desk does not.
constexpr int kMoveThresholdAt96Dpi = 5;
// Longest time one frame may advance the show: after a stall (a debugger, a
// suspended VM) the show goes on instead of fast-forwarding.
constexpr double kMaxStepSeconds = 0.25;
// A snapshot larger than this is not a screen (16384 x 16384 x 4 bytes + headers).
constexpr LONGLONG kMaxBackgroundBytes = 16384LL * 16384LL * 4 + 4096;

// GUID_CONSOLE_DISPLAY_STATE, spelled out so that no GUID library is needed.
constexpr GUID kConsoleDisplayState = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

std::string Narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string s(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                            nullptr);
    }
    return s;
}

std::string SystemErrorText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ')) {
        w.pop_back();
    }
    return "error " + std::to_string(code) + (w.empty() ? "" : " (" + Narrow(w) + ")");
}

// The folder of this program's own file: where the screen saver leaves
// BG.BMP and the dialog keeps dovuvo.dat, whatever the working directory is.
std::wstring ProgramDir() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);  // truncated: try a larger buffer
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

struct BackgroundLoad {
    image::Image picture;  // empty unless status is "ok"
    std::string status;    // ok | missing | unreadable | invalid
    std::string detail;    // what went wrong, or the picture's size
    bool deleted = false;
};

// Reads the desktop snapshot and deletes it: a picture of someone's desktop
// should not stay readable in a shared folder. Any file that could be opened
// is deleted, readable or not.
BackgroundLoad LoadAndDeleteBackground(const std::wstring& path) {
    BackgroundLoad result;
    win32::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        result.status = missing ? "missing" : "unreadable";
        result.detail = SystemErrorText(error);
        return result;
    }
    std::string bytes;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        result.status = "unreadable";
        result.detail = SystemErrorText(GetLastError());
    } else if (size.QuadPart > kMaxBackgroundBytes) {
        result.status = "invalid";
        result.detail = "file of " + std::to_string(size.QuadPart) + " bytes is too large";
    } else {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        size_t got = 0;
        while (got < bytes.size()) {
            DWORD chunk = 0;
            const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - got, 1u << 24));
            if (!ReadFile(file.get(), bytes.data() + got, want, &chunk, nullptr) || chunk == 0) {
                break;
            }
            got += chunk;
        }
        if (got < bytes.size()) {
            result.status = "unreadable";
            result.detail =
                "read " + std::to_string(got) + " of " + std::to_string(bytes.size()) + " bytes";
            bytes.clear();
        }
    }
    file.reset();
    // Deleting is best effort: a read-only file or folder keeps it, and the
    // show goes on regardless.
    result.deleted = DeleteFileW(path.c_str()) != 0;
    if (!result.status.empty()) return result;

    image::BmpReadResult bmp = image::ReadBmp(bytes);
    if (!bmp.ok()) {
        result.status = "invalid";
        result.detail = bmp.error;
        return result;
    }
    result.picture = std::move(bmp.image);
    result.status = "ok";
    result.detail =
        std::to_string(result.picture.width()) + "x" + std::to_string(result.picture.height());
    return result;
}

struct SettingsLoad {
    settings::SettingsRecord record;  // what the dialog would show
    std::string status;               // ok | missing | unreadable | too_few_fields | bad_field
    std::string detail;
};

SettingsLoad LoadSettings(const std::wstring& dir) {
    SettingsLoad result;
    const settings::ReadFileResult file =
        settings::ReadSettingsFile(settings::SettingsFilePath(dir));
    if (file.status != settings::ReadFileStatus::Ok) {
        const bool missing =
            file.status == settings::ReadFileStatus::OpenFailed &&
            (file.error == ERROR_FILE_NOT_FOUND || file.error == ERROR_PATH_NOT_FOUND);
        result.status = missing ? "missing" : "unreadable";
        result.detail = Narrow(file.message);
        return result;  // design-time values, as the dialog shows them
    }
    const settings::LoadResult loaded = settings::ReadSettings(file.bytes);
    result.record = loaded.record;
    switch (loaded.status) {
        case settings::LoadStatus::Ok:
            result.status = "ok";
            break;
        case settings::LoadStatus::TooFewFields:
            result.status = "too_few_fields";
            break;
        case settings::LoadStatus::BadField:
            result.status = "bad_field";
            break;
    }
    result.detail = loaded.why;
    return result;
}

struct Monitors {
    RECT primary{};
    std::vector<RECT> others;
    bool havePrimary = false;
};

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* m = reinterpret_cast<Monitors*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;  // gone meanwhile: skip it
    if ((info.dwFlags & MONITORINFOF_PRIMARY) && !m->havePrimary) {
        m->primary = info.rcMonitor;
        m->havePrimary = true;
    } else {
        m->others.push_back(info.rcMonitor);
    }
    return TRUE;
}

Monitors FindMonitors() {
    Monitors m;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&m));
    if (!m.havePrimary) {
        m.primary = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    return m;
}

// Dots per inch of a window's monitor (per-monitor aware), 96 if unknown.
UINT WindowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow) {
        const UINT dpi = getDpiForWindow(hwnd);
        if (dpi) return dpi;
    }
    win32::WindowDC screen(nullptr);
    const int dpi = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// Destroys a window when it goes.
class UniqueWindow {
public:
    UniqueWindow() = default;
    explicit UniqueWindow(HWND h) : h_(h) {}
    UniqueWindow(UniqueWindow&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    UniqueWindow& operator=(UniqueWindow&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, nullptr));
        return *this;
    }
    ~UniqueWindow() { reset(); }
    HWND get() const { return h_; }
    // Leaves the window to the end of the process.
    HWND release() { return std::exchange(h_, nullptr); }
    void reset(HWND h = nullptr) {
        if (h_ && IsWindow(h_)) DestroyWindow(h_);
        h_ = h;
    }

private:
    HWND h_ = nullptr;
};

// The 32-bit top-down DIB section the show draws into, selected into a
// memory DC for presenting.
class FrameBuffer {
public:
    FrameBuffer() = default;
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;
    ~FrameBuffer() {
        // The bitmap must leave the DC before it can be deleted.
        if (dc_ && old_) SelectObject(dc_, old_);
        dib_.reset();
        if (dc_) DeleteDC(dc_);
    }

    // Empty view on failure.
    image::PixelBuffer Create(int width, int height) {
        win32::WindowDC screen(nullptr);
        dc_ = CreateCompatibleDC(screen.get());
        if (!dc_) return {};
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down, as the show draws
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        dib_.reset(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!dib_ || !bits) return {};
        old_ = SelectObject(dc_, dib_.get());
        return {static_cast<uint32_t*>(bits), width, height, width};
    }
    HDC dc() const { return dc_; }

private:
    HDC dc_ = nullptr;
    win32::GdiObject<HBITMAP> dib_;
    HGDIOBJ old_ = nullptr;
};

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
    void Present(HDC dc);
    bool PumpMessages();
    void End(const char* reason);
    void OnMouseMove(POINT screen);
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
    FrameStats presentCost_;  // the blit to the window, per frame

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
    bool haveReference_ = false;
    POINT reference_{};
    int moveThreshold_ = kMoveThresholdAt96Dpi;

    int64_t startTime_ = 0;
    int64_t endTime_ = 0;     // when the loop ended
    int64_t firstFrame_ = 0;  // when the loop showed its first frame
    int64_t lastFrame_ = 0;   // 0: the next frame starts a new interval series
    int64_t lastStep_ = 0;
};

int Renderer::Run() {
    startTime_ = Now();
    dir_ = ProgramDir();
    const std::wstring sep = dir_.empty() ? L"" : L"\\";
    background_ = LoadAndDeleteBackground(dir_ + sep + kBackgroundFile);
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
    show_.emplace(settings_.record, width_, height_, seed);
    show_->setBackground(background_.picture);
    background_.picture = image::Image();  // the show keeps its own copy

    const char* startError = nullptr;
    if (!RegisterClasses()) {
        startError = "RegisterClass";
    } else if (!CreateFrameBuffer(width_, height_)) {
        startError = "CreateDIBSection";
    } else if (!CreateWindows(monitors)) {
        startError = "CreateWindow";
    }
    if (startError) {
        endReason_ =
            std::string("start failed: ") + startError + " " + SystemErrorText(GetLastError());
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

    wchar_t statsPath[MAX_PATH * 2] = {};
    const DWORD n = GetEnvironmentVariableW(L"KIVO_RENDERER_STATS", statsPath, MAX_PATH * 2);
    if (n > 0 && n < MAX_PATH * 2) WriteStats(statsPath);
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
    frame_ = buffer_.Create(width, height);
    if (!frame_.pixels) return false;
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

    moveThreshold_ = MulDiv(kMoveThresholdAt96Dpi, static_cast<int>(WindowDpi(window_.get())), 96);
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
    Present(windowDC_);
    const int64_t presented = Now();
    stats_.AddFrame(lastFrame_ ? TicksToSeconds(now - lastFrame_) * 1000.0 : -1.0);
    drawCost_.AddFrame(TicksToSeconds(drawn - now) * 1000.0);
    presentCost_.AddFrame(TicksToSeconds(presented - drawn) * 1000.0);
    if (!firstFrame_) firstFrame_ = now;
    lastFrame_ = now;
}

void Renderer::Present(HDC dc) {
    if (!dc || !buffer_.dc()) return;
    // 1:1, no stretching. A failure (the desktop switched away) shows on the
    // next frame or not at all; nothing to do about it here.
    BitBlt(dc, 0, 0, width_, height_, buffer_.dc(), 0, 0, SRCCOPY);
}

bool Renderer::PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            End("quit");
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

void Renderer::End(const char* reason) {
    if (!running_) return;
    running_ = false;
    endReason_ = reason;
}

void Renderer::OnMouseMove(POINT p) {
    // The first position seen is the reference: a window that appears under
    // the cursor is sent a mouse move without any movement.
    if (!haveReference_) {
        haveReference_ = true;
        reference_ = p;
        return;
    }
    if (std::abs(p.x - reference_.x) > moveThreshold_ ||
        std::abs(p.y - reference_.y) > moveThreshold_) {
        End("mouse_move");
    }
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
            if (hwnd == window_.get()) return 1;  // Present covers it all
            break;
        case WM_PAINT:
            if (hwnd == window_.get()) {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(hwnd, &ps);
                Present(dc);
                EndPaint(hwnd, &ps);
                return 0;
            }
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            End("key");
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            End("mouse_button");
            return 0;
        case WM_MOUSEMOVE: {
            POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            ClientToScreen(hwnd, &p);
            OnMouseMove(p);
            return 0;
        }
        case WM_ACTIVATEAPP:
            if (!wp) End("deactivated");
            return 0;
        case WM_POWERBROADCAST:
            if (wp == PBT_APMSUSPEND) {
                End("suspend");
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
                End("close");
                return 0;
            }
            break;
        case WM_CLOSE:
            End("close");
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

    std::string text;
    char line[512];
    auto add = [&](const char* key, const std::string& value) {
        std::string clean = value;
        std::replace(clean.begin(), clean.end(), '\n', ' ');
        std::replace(clean.begin(), clean.end(), '\r', ' ');
        text += std::string(key) + "=" + clean + "\r\n";
    };
    auto num = [&](double v) {
        snprintf(line, sizeof(line), "%.3f", v);
        return std::string(line);
    };
    add("frames", std::to_string(stats_.frames()));
    add("run_ms", num(runMs));
    add("startup_ms", num(firstFrame_ ? TicksToSeconds(firstFrame_ - startTime_) * 1000.0 : -1.0));
    add("loop_ms",
        num(firstFrame_ && endTime_ ? TicksToSeconds(endTime_ - firstFrame_) * 1000.0 : -1.0));
    add("missed_deadlines", std::to_string(clock_ ? clock_->missed() : 0));
    add("teardown_ms", num(endTime_ ? TicksToSeconds(Now() - endTime_) * 1000.0 : -1.0));
    add("mean_interval_ms", num(stats_.meanMs()));
    add("worst_interval_ms", num(stats_.worstMs()));
    add("p95_interval_ms", num(stats_.PercentileMs(0.95)));
    add("draw_mean_ms", num(drawCost_.meanMs()));
    add("draw_p95_ms", num(drawCost_.PercentileMs(0.95)));
    add("present_mean_ms", num(presentCost_.meanMs()));
    add("present_p95_ms", num(presentCost_.PercentileMs(0.95)));
    add("cpu_ms", num(cpuMs));
    add("cpu_percent", num(runMs > 0 ? 100.0 * cpuMs / runMs : 0.0));
    add("refresh_hz", std::to_string(refreshHz_));
    add("width", std::to_string(width_));
    add("height", std::to_string(height_));
    add("timer", !clock_                    ? "none"
                 : clock_->timerless()      ? "timeout"
                 : clock_->highResolution() ? "high_resolution"
                                            : "standard");
    const int64_t paused = pausedTicks_ + (displayOff_ ? Now() - displayOffSince_ : 0);
    add("display_off_count", std::to_string(displayOffCount_));
    add("paused_ms", num(TicksToSeconds(paused) * 1000.0));
    add("sound", soundStatus_);
    add("sound_opened", sound_.opened() ? "1" : "0");
    add("display_mode", ModeSwitchName(mode_.result()));
    add("display_mode_changed", mode_.result() == ModeSwitch::Changed ? "1" : "0");
    add("display_mode_restored", mode_.restored() ? "1" : "0");
    add("display_mode_detail", mode_.detail());
    add("bg", background_.status);
    add("bg_detail", background_.detail);
    add("bg_deleted", background_.deleted ? "1" : "0");
    add("settings", settings_.status);
    add("settings_detail", settings_.detail);
    add("end_reason", endReason_);

    // Written whole or not at all: a temporary file, then one rename.
    const std::wstring temp = path + L".tmp";
    win32::UniqueHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;  // a diagnostic only: the show's end does not depend on it
    DWORD written = 0;
    const bool ok =
        WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
    file.reset();
    if (!ok || !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temp.c_str());
    }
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

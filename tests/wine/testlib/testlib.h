// What a host and a user do to our Windows programs, for tests that run under Wine:
// start and watch processes, find windows and controls and drive them, answer
// message boxes, set the registry and files up, and look at the screen.
//
// Waits poll with generous limits (CI is a busy 2-core machine) and keep the calling
// thread's own windows alive: every wait dispatches that thread's messages.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivo::test {

// Generous: a first program start on a busy 2-core machine has taken over 10 s.
inline constexpr DWORD kDefaultTimeoutMs = 30000;

// ---------------------------------------------------------------------------------------------
// Paths

// The folder of the running test program (<build>\tests); the fixtures live here too.
std::wstring TestExeDir();
// The folder with the built programs: <build>\bin, beside the tests folder.
std::wstring ProductDir();
// The built screen saver, "Kivo Duvizu2.scr" in ProductDir().
std::wstring ScrPath();
// A fixture program built beside the tests, e.g. FixturePath(L"fake_renderer.exe").
std::wstring FixturePath(const std::wstring& name);
// a + "\" + b, without doubling a separator that a already ends with.
std::wstring JoinPath(const std::wstring& a, const std::wstring& b);
// The folder part of a path (everything before the last separator).
std::wstring ParentDir(const std::wstring& path);

// The root of all temporary test folders.
inline constexpr wchar_t kTempRoot[] = L"C:\\kivo-tests";

// Makes a new, empty folder C:\kivo-tests\<nameHint>-<unique>. The hint is kept as
// given, spaces included, so a test can ask for a path with spaces. Empty on failure.
std::wstring MakeTempDir(const std::wstring& nameHint);

// A fresh temporary folder, removed with everything in it (read-only files too) when
// the object goes.
class TempDir {
public:
    explicit TempDir(const std::wstring& nameHint = L"tmp");
    ~TempDir();
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::wstring& path() const { return path_; }
    // path() + "\" + name
    std::wstring file(const std::wstring& name) const { return JoinPath(path_, name); }

private:
    std::wstring path_;
};

// ---------------------------------------------------------------------------------------------
// Waiting

// Polls cond every pollMs until it is true (returns true) or timeoutMs has passed
// (returns cond() one last time). Dispatches the calling thread's messages meanwhile.
bool WaitUntil(const std::function<bool()>& cond, DWORD timeoutMs = kDefaultTimeoutMs,
               DWORD pollMs = 20);

// Waits for a kernel object to be signalled, dispatching the thread's messages.
bool WaitForHandle(HANDLE h, DWORD timeoutMs);

// Dispatches the calling thread's pending messages, then returns.
void PumpMessages();

// ---------------------------------------------------------------------------------------------
// Processes

// A process handle. A process that Start created is ended by the destructor if it
// still runs, so a failing test leaves nothing behind; one that was attached to (or
// detached) is never ended by us.
class Process {
public:
    Process() = default;
    Process(HANDLE handle, DWORD pid, bool startedByUs);
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    HANDLE handle() const { return handle_; }
    DWORD pid() const { return pid_; }
    // GetLastError of a Start that failed; 0 otherwise.
    DWORD startError() const { return startError_; }
    // Keeps the process running past this object.
    void Detach() { startedByUs_ = false; }

    static Process Failed(DWORD error);

private:
    void Reset();

    HANDLE handle_ = nullptr;
    DWORD pid_ = 0;
    bool startedByUs_ = false;
    DWORD startError_ = 0;
};

// Starts exe with the command line `"exe" args`, in cwd (empty: ours). On failure the
// result is false and startError() tells why.
Process Start(const std::wstring& exe, const std::wstring& args = L"",
              const std::wstring& cwd = L"");
// Opens a process some other program started (e.g. the renderer our saver started).
Process Attach(DWORD pid);
// True when the process has ended within timeoutMs.
bool WaitExit(Process& p, DWORD timeoutMs = kDefaultTimeoutMs);
// The exit code, or STILL_ACTIVE (259) while the process runs.
DWORD ExitCode(const Process& p);
bool IsRunning(const Process& p);

// Ids of the running processes whose image name (e.g. L"Kivocom.exe") matches,
// ignoring case.
std::vector<DWORD> FindProcesses(const std::wstring& imageName);
// Waits until a process of that image name runs; its id, or 0 on timeout.
DWORD WaitForProcessStart(const std::wstring& imageName, DWORD timeoutMs = kDefaultTimeoutMs);
// Ends a process by id and waits for it to be gone. False if it could not be ended.
bool TerminateProcessById(DWORD pid, UINT exitCode = 1);
// Ends every process of that image name; how many were ended.
int KillProcesses(const std::wstring& imageName);

// Ends every process of an image name when the scope ends: cleanup for processes
// that the program under test started.
class KillOnExit {
public:
    explicit KillOnExit(std::wstring imageName) : imageName_(std::move(imageName)) {}
    ~KillOnExit() { KillProcesses(imageName_); }
    KillOnExit(const KillOnExit&) = delete;
    KillOnExit& operator=(const KillOnExit&) = delete;

private:
    std::wstring imageName_;
};

// ---------------------------------------------------------------------------------------------
// Windows

// Top-level windows of a process (0: of every process), in z-order.
std::vector<HWND> TopLevelWindows(DWORD pid = 0, bool visibleOnly = false);
// The first top-level window that matches; empty caption or class matches any.
HWND FindTopLevelWindow(DWORD pid, const std::wstring& caption, const std::wstring& className,
                        bool visibleOnly = false);
// Waits for such a window; nullptr on timeout.
HWND WaitForWindow(DWORD pid, const std::wstring& caption = L"",
                   const std::wstring& className = L"", DWORD timeoutMs = kDefaultTimeoutMs,
                   bool visibleOnly = false);

// The window's text, asked with WM_GETTEXT (works across processes and for edit
// controls), or its caption if the window does not answer.
std::wstring WindowText(HWND hwnd);
std::wstring ClassName(HWND hwnd);
DWORD WindowPid(HWND hwnd);
// Client size in pixels.
SIZE ClientSize(HWND hwnd);
// Window rectangle in screen pixels.
RECT ScreenRect(HWND hwnd);
// A value a program published with SetProp; nullptr when absent.
HANDLE GetWindowProp(HWND hwnd, const std::wstring& name);

// ---------------------------------------------------------------------------------------------
// Controls

struct ControlInfo {
    HWND hwnd = nullptr;
    HWND parent = nullptr;
    std::wstring className;
    std::wstring text;
    RECT rect{};  // in client pixels of the window ListControls was asked about
    LONG style = 0;
    LONG exStyle = 0;
    bool enabled = false;
    bool visible = false;
    int id = 0;
};

// The child windows of parent in z-order, which is the tab order of a window whose
// controls were created in tab order. recursive adds each child's own children right
// after it (controls inside frames).
std::vector<ControlInfo> ListControls(HWND parent, bool recursive = false);
// The first control (searching children's children too) whose class matches, ignoring
// case, and whose text equals text, with or without its '&' mnemonic marks. Empty
// text matches any. nullptr if none.
HWND FindControl(HWND parent, const std::wstring& className, const std::wstring& text = L"");
// Every control of a class, in z-order, children's children included.
std::vector<ControlInfo> ControlsOfClass(HWND parent, const std::wstring& className);
// Text without mnemonic marks: "&Sound" -> "Sound", "R&&D" -> "R&D".
std::wstring StripMnemonic(const std::wstring& text);

// Buttons and check boxes. Click posts BM_CLICK and returns at once, so a click that
// ends the target program cannot leave us waiting; ClickAndWait sends it and returns
// after the program has handled the click.
void Click(HWND button);
bool ClickAndWait(HWND button, DWORD timeoutMs = kDefaultTimeoutMs);
// BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
int CheckState(HWND button);

// Trackbars (sliders).
struct TrackbarInfo {
    int pos = 0, min = 0, max = 0;
    int lineSize = 0, pageSize = 0;
    int numTics = 0;      // TBM_GETNUMTICS: the first and last tick included, 0 with no ticks
    int tickSpacing = 0;  // positions between ticks; 0 when there are no ticks
    bool vertical = false;
};
TrackbarInfo ReadTrackbar(HWND trackbar);
// Moves the thumb to pos and tells the parent like a drag would: WM_HSCROLL (WM_VSCROLL
// for a vertical bar) with TB_THUMBPOSITION, then TB_ENDTRACK.
void SetTrackbarPos(HWND trackbar, int pos);
// Moves the thumb like the keyboard does: focus, then steps presses of the right arrow
// (left for negative steps), each telling the parent TB_LINEDOWN/TB_LINEUP and
// TB_ENDTRACK. Posted: wait for the effect.
void MoveTrackbarByKeys(HWND trackbar, int steps);

// Combo boxes.
std::vector<std::wstring> ComboItems(HWND combo);
int ComboSelection(HWND combo);  // CB_ERR (-1) when nothing is selected
// Selects like a user: CB_SETCURSEL, then CBN_SELCHANGE to the parent. False for an
// index the box does not have.
bool SelectComboItem(HWND combo, int index);
bool SelectComboText(HWND combo, const std::wstring& text);

// Keyboard. PressKey posts WM_KEYDOWN and WM_KEYUP to target, focus or not. SendKeyInput
// types the key through SendInput, for the window that has the keyboard focus.
void PressKey(HWND target, UINT vk);
bool SendKeyInput(UINT vk);
// Gives a control of any thread the keyboard focus (attaching to its thread's input).
bool FocusControl(HWND control);
// Brings a top-level window to the foreground; true once it is there.
bool BringToForeground(HWND hwnd, DWORD timeoutMs = kDefaultTimeoutMs);

// ---------------------------------------------------------------------------------------------
// Message boxes

// A visible "#32770" window with a message text control, of pid (0: any process).
HWND WaitForMessageBox(DWORD pid, DWORD timeoutMs = kDefaultTimeoutMs);
// The message, from the box's text control (id 0xFFFF).
std::wstring MessageBoxText(HWND box);
// Presses the button whose caption (mnemonic aside) is caption; false if there is none.
bool PressButton(HWND box, const std::wstring& caption);

// ---------------------------------------------------------------------------------------------
// Cursor

// Moves the cursor and waits until GetCursorPos reports the new place.
bool MoveCursor(int x, int y);
POINT CursorPos();

// ---------------------------------------------------------------------------------------------
// Registry

inline constexpr wchar_t kProductKey[] = L"Software\\kivocom";
inline constexpr wchar_t kInstallDirValue[] = L"Install_Dir";

struct RegValue {
    DWORD type = REG_NONE;
    std::string bytes;  // the raw data, terminating NULs included
};

// Creates the key if needed and stores exactly bytes (a string without its NUL stays
// without it). True on success.
bool SetRegValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
                 const std::string& bytes);
// REG_SZ with its terminating NUL.
bool SetRegString(HKEY root, const std::wstring& key, const std::wstring& name,
                  const std::wstring& data);
bool SetRegDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD data);
std::optional<RegValue> GetRegValue(HKEY root, const std::wstring& key, const std::wstring& name);
// The text of a REG_SZ or REG_EXPAND_SZ value, trailing NULs removed (not expanded).
std::optional<std::wstring> GetRegString(HKEY root, const std::wstring& key,
                                         const std::wstring& name);
bool RegKeyExists(HKEY root, const std::wstring& key);
// True when the value is gone afterwards (also when it was never there).
bool DeleteRegValue(HKEY root, const std::wstring& key, const std::wstring& name);
bool DeleteRegTree(HKEY root, const std::wstring& key);
// Bytes of wide text as the registry stores it, with a terminating NUL; for
// REG_MULTI_SZ join the strings with L'\0' and add one more.
std::string WideBytes(const std::wstring& text);

// Remembers one registry value (and whether its key existed) and puts it back as it
// was when the scope ends.
class RegValueScope {
public:
    RegValueScope(HKEY root, std::wstring key, std::wstring name);
    ~RegValueScope();
    RegValueScope(const RegValueScope&) = delete;
    RegValueScope& operator=(const RegValueScope&) = delete;

    HKEY root() const { return root_; }
    const std::wstring& key() const { return key_; }
    const std::wstring& name() const { return name_; }

private:
    HKEY root_;
    std::wstring key_, name_;
    bool keyExisted_;
    std::optional<RegValue> saved_;
};

// Sets HKLM\Software\kivocom Install_Dir to dir as REG_SZ, or deletes the value when
// dir is nullopt, for the length of the scope.
class InstallDirScope : public RegValueScope {
public:
    explicit InstallDirScope(const std::optional<std::wstring>& dir);
};

// ---------------------------------------------------------------------------------------------
// Files

// Writes the whole file (replacing it). True on success.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
std::optional<std::string> ReadFileBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
bool DirExists(const std::wstring& path);
// Creates the folder and any missing parents. True if it exists afterwards.
bool MakeDirs(const std::wstring& path);
// Removes a folder (or file) with everything in it, read-only files too. Retries for a
// while files that a process that just ended still holds. True if it is gone.
bool RemoveTree(const std::wstring& path);
// Sets or clears the read-only attribute. Under Wine run as root (as in CI) the
// attribute does not stop writes: make a write fail with FileLock instead.
bool SetReadOnly(const std::wstring& path, bool readOnly);

// Holds a file open with no sharing (creating it empty if missing), so that every
// other open of it fails with a sharing violation until the lock goes: the dependable
// way to make a program's read or write of that file fail.
class FileLock {
public:
    explicit FileLock(const std::wstring& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};
bool CopyFileTo(const std::wstring& from, const std::wstring& to);
// The key=value lines of a statistics file (the renderer's, the saver's timings), CR LF
// or LF; lines without "=" are skipped.
std::map<std::string, std::string> ParseKeyValues(const std::string& text);
// UTF-8 <-> UTF-16.
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

// ---------------------------------------------------------------------------------------------
// Screen

SIZE ScreenSize();

struct ScreenImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// Copies a rectangle of the screen (screen pixels), as a user would see it.
ScreenImage CaptureScreen(const RECT& area);
ScreenImage CaptureScreen();
// One pixel (0x00RRGGBB) of a known desktop of width x height: a teal wallpaper, two
// windows with title bars and a grid of coloured cells in them, a taskbar, and a position
// code (2 bits of x and y in the low bits of red and blue), so that a pixel found at the
// wrong place does not match. Scheme 0 to 3 flips the high bits of every colour
// differently: no pixel of one scheme equals the pixel at the same place of another.
uint32_t KnownDesktopPixel(int x, int y, int width, int height, int scheme = 0);
// A 24-bit bottom-up BMP of the image (image/'s writer); empty when the image has no pixels.
std::string EncodeBmp24(const ScreenImage& image);
// Saves what the screen shows of hwnd (nullptr: the whole screen) as a 24-bit BMP.
bool SaveScreenshotBmp(HWND hwnd, const std::wstring& path);

// ---------------------------------------------------------------------------------------------
// Monitors

struct MonitorRect {
    RECT rect{};
    bool primary = false;
};
// The monitors as the system reports them now, the primary first.
std::vector<MonitorRect> Monitors();
// KIVO_TEST_MONITORS, "l,t,r,b;l,t,r,b...": the monitors the test's display should
// report, the primary first (scripts/monitors-env.sh and scripts/randr-env.sh set it).
std::vector<RECT> ExpectedMonitors();
// "(l,t)-(r,b)".
std::string RectText(const RECT& r);
// True when the root windows at the rectangle's centre and its four corners all belong
// to process `pid`: its windows are on top across a monitor.
bool OnTopAcross(DWORD pid, const RECT& r);

// A topmost window over one monitor showing the known desktop of the monitor's size
// in `scheme` (KnownDesktopPixel): what the session finds on that monitor. It never
// takes the activation.
class DesktopWindow {
public:
    DesktopWindow(const RECT& rect, int scheme);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    // The desktop's pixel at a place of the monitor.
    uint32_t at(int x, int y) const {
        return pixels_[static_cast<size_t>(y) * (rect_.right - rect_.left) + x];
    }
    int scheme() const { return scheme_; }
    // How much of a capture of the monitor equals this desktop, pixel for pixel.
    double Share(const ScreenImage& shot) const;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    RECT rect_;
    int scheme_;
    std::vector<uint32_t> pixels_;
    HWND hwnd_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Fixture programs (tests/wine/fixtures)

// The stand-in renderer: FixturePath(kFakeRenderer), copied as Kivocom.exe.
inline constexpr wchar_t kFakeRenderer[] = L"fake_renderer.exe";
inline constexpr wchar_t kRendererExe[] = L"Kivocom.exe";
// Copies the stand-in renderer into dir as Kivocom.exe; its full path, empty on failure.
std::wstring InstallFakeRenderer(const std::wstring& dir);
// Tells the stand-in renderer in dir to wait delayMs (-1: until terminated) and exit
// with exitCode.
bool WriteRendererBehaviour(const std::wstring& dir, int delayMs, DWORD exitCode);

// One start of the stand-in renderer, as it logged it.
struct RendererStart {
    DWORD pid = 0;
    uint64_t tick = 0;  // GetTickCount64 when it started
    std::wstring exe, cwd, commandLine;
    std::wstring error;  // set on the line it adds for a bad behaviour file
};
// The starts logged in dir\renderer-log.txt, oldest first; empty if there is no log.
std::vector<RendererStart> ReadRendererLog(const std::wstring& dir);

// The host pane: FixturePath(kHostPane) <width> <height> [<hwnd file>] publishes a pane
// for "/p"; FixturePath(kHostPane) /embed <width> <height> shows the preview in it itself.
inline constexpr wchar_t kHostPane[] = L"host_pane.exe";
inline constexpr wchar_t kHostPaneClass[] = L"KivoTestHostPane";
inline constexpr wchar_t kHostFrameClass[] = L"KivoTestHostFrame";
// Posted to the host's frame: destroys the pane and what is embedded in it.
inline constexpr UINT kHostDestroyPane = WM_APP + 1;

}  // namespace kivo::test

#include "saver/saver_win32.h"

#include "image/bmp.h"
#include "resources/layouts.h"
#include "saver/renderer_wait.h"
#include "saver/timings_win32.h"
#include "settings/install_dir.h"
#include "settings/install_folder.h"
#include "win32/error_text_win32.h"
#include "win32/registry_win32.h"

namespace kivo::saver {
namespace {

static_assert(WAIT_OBJECT_0 == wait_result::kRendererEnded);
static_assert(WAIT_OBJECT_0 + 1 == wait_result::kMessages);
static_assert(WAIT_FAILED == wait_result::kFailed);

[[noreturn]] void ReportAndEnd(const Report& report) {
    forms::ReportErrorAndEnd(report.number, report.description);
}

// Who the renderer is without its handle: its id, and a time no later than
// its creation, so that another process given the same id later is not
// taken for it.
struct StartedRenderer {
    DWORD pid;
    long long startedBy;
};

// The system's wording of `error` as the saver's reports quote it, inside a sentence.
std::wstring SystemText(DWORD error) {
    return win32::ErrorText(error, L"system error " + std::to_wstring(error),
                            win32::TextEnd::DropFullStop);
}

long long NowFileTime() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return FileTimeTicks(now);
}

// Ends the renderer through its handle or, when the handle no longer works
// (which may be why the waits failed), through its id. True when it ended.
bool StopRenderer(HANDLE renderer, const StartedRenderer& identity) {
    if (TerminateProcess(renderer, 1)) return true;
    const HANDLE byId =
        OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, identity.pid);
    if (!byId) return false;
    FILETIME created, exited, kernel, user;
    bool stopped = false;
    if (GetProcessTimes(byId, &created, &exited, &kernel, &user)) {
        stopped = FileTimeTicks(created) <= identity.startedBy && TerminateProcess(byId, 1);
    }
    CloseHandle(byId);
    return stopped;
}

}  // namespace

void RunAndWaitForExit(std::wstring path) {
    SessionTimings& timings = SessionTimings::Get();
    // The path is both the program to run and, quoted, the whole command
    // line: nothing is searched for and a space in it splits nothing.
    std::wstring commandLine = RendererCommandLine(path);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    timings.RendererStarting();
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started)) {
        const DWORD error = GetLastError();
        ReportAndEnd(RendererReport(path, error, SystemText(error)));
    }
    CloseHandle(started.hThread);
    // Kept for the rest of the program's life; the end of the process closes it.
    const HANDLE renderer = started.hProcess;
    const StartedRenderer identity{started.dwProcessId, NowFileTime()};
    timings.RendererStarted(renderer);

    // One wait, with no timeout, on the renderer's end and on this program's
    // messages: the process having ended decides, not its exit code (a
    // renderer may end with any code, 259 included), and the renderer is
    // never stopped from here while a wait works. A wake for messages handles
    // every message there is before waiting again, so none is left to wake
    // the wait at once or to wait behind it. The process handle comes first
    // in the wait: its end is reported ahead of any message.
    for (int wakes = 1;; ++wakes) {
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(1, &renderer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        switch (NextAfterWait(RendererWait::kWithMessages, woke)) {
            case AfterWait::kHandleMessages:
                forms::DoEvents();
                continue;
            case AfterWait::kEndProgram:
                timings.RendererEnded(renderer, wakes);
                forms::EndProgram(0);
            case AfterWait::kWaitForRendererOnly:
            case AfterWait::kEndRendererAndReport:
                break;
        }
        // The message wait failed. Ending now could leave the renderer
        // running with nobody to end the session, so wait on it alone; the
        // cursor watch no longer runs, the renderer ends on input itself.
        const DWORD error = GetLastError();
        const DWORD alone = WaitForSingleObject(renderer, INFINITE);
        if (NextAfterWait(RendererWait::kRendererOnly, alone) == AfterWait::kEndProgram) {
            timings.RendererEnded(renderer, wakes);
            forms::EndProgram(0);
        }
        // No wait works: a report now would sit under the renderer's topmost
        // windows, so stop the renderer first.
        const bool stopped = StopRenderer(renderer, identity);
        ReportAndEnd(RendererWaitReport(path, error, SystemText(error), stopped));
    }
}

MainForm::MainForm(POINT startCursor)
    : Form(layouts::kMainForm),
      startCursor_(startCursor),
      cursorBuffer_{startCursor.x, startCursor.y} {}

void MainForm::Form_Load() {
    forms::PublishStartCursor(hwnd(), startCursor_);
    SessionTimings& timings = SessionTimings::Get();
    timings.SnapshotStarted();

    // The primary screen in its real pixels: the manifest declares
    // per-monitor DPI awareness, so nothing is scaled on a high-DPI display.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (const auto size = settings::SnapshotSize(screenWidth, screenHeight)) {
        fileImage_.Prepare(image::Bmp24FileSize(size->width, size->height));
        if (picture1_.Create(size->width, size->height)) {
            SetWindowPos(Control("Picture1"), nullptr, 0, 0, size->width, size->height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        CopyScreenInto(picture1_, screenWidth, screenHeight);
    }
    timings.SnapshotCaptured();

    // Read again, not taken from start-up: the install directory is used as
    // it is now.
    const std::wstring installDir = win32::ReadInstallDir();
    if (!settings::IsUsableInstallDir(installDir)) ReportAndEnd(NotInstalledReport());

    const std::wstring snapshot = settings::SnapshotPath(installDir);
    const SaveOutcome saved = SaveSnapshot(snapshot, PixelsOf(picture1_), fileImage_);
    if (!saved.ok) {
        ReportAndEnd(
            SnapshotReport(snapshot, saved.error, SystemText(saved.error), saved.readOnly));
    }
    timings.SnapshotSaved(saved.encodeMs, saved.writeMs);

    RunAndWaitForExit(settings::RendererPath(installDir));
}

void MainForm::Timer1_Timer() {
    POINT now;
    std::optional<CursorPoint> reading;
    if (GetCursorPos(&now)) reading = CursorPoint{now.x, now.y};
    if (CursorWatchTick({startCursor_.x, startCursor_.y}, cursorBuffer_, reading)) {
        // The renderer is left running: it ends by itself.
        Unload();
        forms::EndProgram(0);
    }
}

void MainForm::OnTimer(const forms::ControlSpec& control) {
    if (control.name == "Timer1") Timer1_Timer();
}

void RunScreenSaver(POINT startCursor) {
    static MainForm frmmain(startCursor);
    frmmain.Unload();
    // Load runs the load event, which ends the program; Load returns only
    // when the window could not be created.
    frmmain.Load();
    const DWORD error = GetLastError();
    forms::ReportErrorAndEnd(
        forms::kErrCannotStart,
        L"The screen saver's main window could not be created (" + SystemText(error) + L").");
}

}  // namespace kivo::saver

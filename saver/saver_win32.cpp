#include "saver/saver_win32.h"

#include "app/install_dir.h"
#include "app/program_win32.h"
#include "resources/layouts.h"
#include "saver/session.h"
#include "saver/timings_win32.h"

namespace kivo::saver {
namespace {

int ErrorNumber(Failure failure) {
    switch (failure) {
        case Failure::NotInstalled:
            return forms::kErrNotInstalled;
        case Failure::PathNotFound:
            return forms::kErrPathNotFound;
        case Failure::FileNotFound:
            return forms::kErrFileNotFound;
        case Failure::PermissionDenied:
            return forms::kErrPermissionDenied;
        case Failure::CannotSave:
            return forms::kErrCannotSave;
        case Failure::CannotStart:
            return forms::kErrCannotStart;
    }
    return forms::kErrCannotStart;
}

[[noreturn]] void ReportAndEnd(const Report& report) {
    forms::ReportErrorAndEnd(ErrorNumber(report.failure), report.description);
}

// Records when and at what cost the renderer's end was noticed, then ends.
[[noreturn]] void EndAfterRenderer(HANDLE renderer, double waitStartMs, double cpuAtStartMs,
                                   int passes) {
    Timings& timings = Timings::Get();
    if (timings.enabled()) {
        FILETIME now, created, exited, kernel, user;
        GetSystemTimePreciseAsFileTime(&now);
        if (GetProcessTimes(renderer, &created, &exited, &kernel, &user)) {
            timings.AddTime("renderer_exit_time", exited);
            timings.Add("end_noticed_after_renderer_exit_ms",
                        static_cast<double>(FileTimeTicks(now) - FileTimeTicks(exited)) / 10000.0);
        }
        timings.Add("wait_ms", NowMs() - waitStartMs);
        timings.Add("wait_cpu_ms", OwnCpuMs() - cpuAtStartMs);
        timings.Add("wait_passes", passes);
        timings.Write();
    }
    forms::EndProgram(0);
}

}  // namespace

void RunAndWaitForExit(std::wstring path) {
    // The path is both the program to run and, quoted, the whole command
    // line: nothing is searched for and a space in it splits nothing.
    std::wstring commandLine = RendererCommandLine(path);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    const double launchStart = NowMs();
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started)) {
        const DWORD error = GetLastError();
        ReportAndEnd(RendererReport(path, error, forms::SystemErrorText(error)));
    }
    CloseHandle(started.hThread);
    // Kept for the rest of the program's life; the end of the process closes it.
    const HANDLE renderer = started.hProcess;

    Timings& timings = Timings::Get();
    if (timings.enabled()) {
        timings.Add("renderer_launch_ms", NowMs() - launchStart);
        FILETIME ourStart, rendererStart, exited, kernel, user;
        if (GetProcessTimes(GetCurrentProcess(), &ourStart, &exited, &kernel, &user) &&
            GetProcessTimes(renderer, &rendererStart, &exited, &kernel, &user)) {
            timings.AddTime("renderer_start_time", rendererStart);
            timings.Add(
                "process_start_to_renderer_start_ms",
                static_cast<double>(FileTimeTicks(rendererStart) - FileTimeTicks(ourStart)) /
                    10000.0);
        }
    }

    // Each pass sleeps until the renderer ends or a window message arrives,
    // at most one pass period, then handles this program's events. The
    // process having ended decides, not its exit code: a renderer may end
    // with any code, 259 included.
    const double waitStart = NowMs();
    const double cpuAtStart = timings.enabled() ? OwnCpuMs() : 0;
    for (int passes = 1;; ++passes) {
        const DWORD woke = MsgWaitForMultipleObjectsEx(1, &renderer, kWaitPassMs, QS_ALLINPUT,
                                                       MWMO_INPUTAVAILABLE);
        // A pass that timed out saw neither the renderer's end nor any
        // pending event: nothing to do, and under Wine every extra call
        // here costs processor time ten times a second.
        if (woke == WAIT_TIMEOUT) continue;
        // A failed wait means the handle cannot tell us anything: stop
        // waiting rather than spin.
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED ||
            WaitForSingleObject(renderer, 0) != WAIT_TIMEOUT) {
            EndAfterRenderer(renderer, waitStart, cpuAtStart, passes);
        }
        forms::DoEvents();
    }
}

MainForm::MainForm() : Form(layouts::kMainForm) {}

void MainForm::Form_Load() {
    app::PublishProgramState(hwnd());
    Timings& timings = Timings::Get();
    const double start = NowMs();

    // The primary screen in its real pixels: the manifest declares
    // per-monitor DPI awareness, so nothing is scaled on a high-DPI display.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (const auto size = SnapshotSize(screenWidth, screenHeight)) {
        if (picture1_.Resize(size->width, size->height)) {
            SetWindowPos(Control("Picture1"), nullptr, 0, 0, size->width, size->height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        CopyScreenInto(picture1_, screenWidth, screenHeight);
    }
    timings.Add("snapshot_capture_ms", NowMs() - start);

    // Read again: the install directory is taken as it is now.
    app::ProgramState& program = app::Program();
    program.installDir = app::ReadInstallDir();
    if (!app::IsUsableInstallDir(program.installDir)) ReportAndEnd(NotInstalledReport());

    const std::wstring snapshot = SnapshotPath(program.installDir);
    const SaveOutcome saved =
        SaveSnapshot(snapshot, SnapshotTempPath(program.installDir), picture1_.pixels());
    if (!saved.ok) {
        ReportAndEnd(SnapshotReport(snapshot, saved.error, forms::SystemErrorText(saved.error),
                                    saved.readOnly));
    }
    timings.Add("snapshot_encode_ms", saved.encodeMs);
    timings.Add("snapshot_write_ms", saved.writeMs);
    timings.Add("snapshot_total_ms", NowMs() - start);

    RunAndWaitForExit(RendererPath(program.installDir));
}

void MainForm::Timer1_Timer() {
    app::ProgramState& program = app::Program();
    POINT now;
    std::optional<CursorPoint> reading;
    if (GetCursorPos(&now)) reading = CursorPoint{now.x, now.y};
    CursorPoint buffer{program.cursorBuffer.x, program.cursorBuffer.y};
    const bool moved =
        CursorWatchTick({program.startCursorX, program.startCursorY}, buffer, reading);
    program.cursorBuffer = {buffer.x, buffer.y};
    if (moved) {
        // The renderer is left running: it ends by itself.
        Unload();
        forms::EndProgram(0);
    }
}

void MainForm::OnTimer(const forms::ControlSpec& control) {
    if (control.name == "Timer1") Timer1_Timer();
}

void RunScreenSaver() {
    static MainForm frmmain;
    frmmain.Unload();
    // Load runs the load event, which ends the program; Load returns only
    // when the window could not be created.
    frmmain.Load();
    const DWORD error = GetLastError();
    forms::ReportErrorAndEnd(forms::kErrCannotStart,
                             L"The screen saver's main window could not be created (" +
                                 forms::SystemErrorText(error) + L").");
}

}  // namespace kivo::saver

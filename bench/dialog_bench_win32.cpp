// Start-up benchmark of the settings dialog ("Kivo Duvizu2.scr" /C) under
// Wine, run by scripts/bench-dialog.sh. For each run it starts the program
// and times, from just before CreateProcess:
//   - "idle": the program first waits for input (WaitForInputIdle), i.e. it
//     has painted and sits in its message loop;
//   - "on screen": the dialog is visible and filled (its resolution list has
//     its five entries, so the settings file has been read and applied);
// then closes the dialog from its title bar and waits for the process to end.
// A trivial Windows program (one window, nothing else) started the same way
// gives the floor that Wine's process start sets.
//
// While a program starts, this one only waits (WaitForInputIdle): it looks
// for the window only once the program idles, and then every 2 ms. Looking
// every millisecond from the start, as it once did, put this program's own
// calls on the wineserver in the way of the program it timed, the more so the
// more calls that program makes: it added over 100 ms to the dialog on a busy
// machine and far less to the trivial window.
//
// Then, with --server-pid, as many probed starts of each: phase_probe.dll,
// hooked into the program's main thread before it runs, marks its phases
// (first window, controls made and shown, first paint) and this program the
// others (process started, idle); at each, the time, the wineserver's
// requests so far (its replies, read from /proc/<pid>/io), the windows made
// and the paints handled. The probe costs time and requests of its own, so
// these runs are apart from the timed ones and their own cost is printed.
//
// Usage: dialog_bench.exe [--server-pid <wineserver's Unix pid>]
//                         <path of the .scr> <path of trivial_window.exe> [runs (15)]
//                         [path of another .scr, e.g. an earlier build, timed alike]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/phase_probe.h"

namespace {

using kivo::bench::PhaseMark;
using kivo::bench::ProbeShared;

constexpr wchar_t kKey[] = L"Software\\kivocom";
constexpr wchar_t kValue[] = L"Install_Dir";
constexpr wchar_t kDir[] = L"C:\\kivo-bench\\dialog";
// A settings file that sets every control, so the whole load path runs.
constexpr char kSettings[] = "25,12,34,56,120,15,1,0,5,1,3,0,200,100,50,1,1,2\r\n";
constexpr DWORD kTimeoutMs = 20000;

double NowMs() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

struct Stats {
    std::vector<double> values;
    double At(double p) const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
    }
    void Print(const char* name) const {
        if (values.empty()) {
            std::printf("%-48s no data\n", name);
            return;
        }
        std::printf("%-48s median %7.1f ms  min %7.1f ms  max %7.1f ms  (n=%zu)\n", name, At(0.5),
                    At(0.0), At(1.0), values.size());
    }
};

// Remembers HKLM\Software\kivocom "Install_Dir" and puts it back at the end.
class InstallDirOverride {
public:
    explicit InstallDirOverride(const std::wstring& dir) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
            return;
        }
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            saved_.assign(size, 0);
            RegQueryValueExW(key, kValue, nullptr, &type, saved_.data(), &size);
            savedType_ = type;
            hadValue_ = true;
        }
        RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                       static_cast<DWORD>((dir.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    ~InstallDirOverride() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
            return;
        }
        if (hadValue_) {
            RegSetValueExW(key, kValue, 0, savedType_, saved_.data(),
                           static_cast<DWORD>(saved_.size()));
        } else {
            RegDeleteValueW(key, kValue);
        }
        RegCloseKey(key);
    }
    InstallDirOverride(const InstallDirOverride&) = delete;
    InstallDirOverride& operator=(const InstallDirOverride&) = delete;

private:
    bool hadValue_ = false;
    DWORD savedType_ = REG_SZ;
    std::vector<BYTE> saved_;
};

bool WriteSettingsFile(const std::wstring& dir) {
    CreateDirectoryW(L"C:\\kivo-bench", nullptr);
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring path = dir + L"\\dovuvo.dat";
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(f, kSettings, sizeof(kSettings) - 1, &written, nullptr) &&
                    written == sizeof(kSettings) - 1;
    CloseHandle(f);
    return ok;
}

struct FindState {
    DWORD pid;
    const wchar_t* caption;
    HWND found;
};

BOOL CALLBACK FindVisible(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<FindState*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != s->pid || !IsWindowVisible(hwnd)) return TRUE;
    wchar_t text[64];
    InternalGetWindowText(hwnd, text, 64);
    if (lstrcmpW(text, s->caption) != 0) return TRUE;
    s->found = hwnd;
    return FALSE;
}

HWND VisibleWindow(DWORD pid, const wchar_t* caption) {
    FindState s{pid, caption, nullptr};
    EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The dialog is filled once its resolution list holds the five entries.
bool Filled(HWND dialog) {
    HWND combo = FindWindowExW(dialog, nullptr, L"ComboBox", nullptr);
    DWORD_PTR count = 0;
    return combo && SendMessageTimeoutW(combo, CB_GETCOUNT, 0, 0, SMTO_NORMAL, 1000, &count) &&
           count == 5;
}

struct Run {
    std::optional<double> onScreen, idle, exited;
};

// One start of `exe args`; caption is the window to wait for, and `filled`
// whether it must also be filled.
Run TimeOneStart(const std::wstring& exe, const wchar_t* args, const wchar_t* caption,
                 bool filled) {
    Run run;
    std::wstring line = L"\"" + exe + L"\" " + args;
    STARTUPINFOW si{sizeof(si)};
    PROCESS_INFORMATION pi{};
    const double t0 = NowMs();
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        std::fprintf(stderr, "cannot start %ls: error %lu\n", exe.c_str(), GetLastError());
        return run;
    }
    HWND window = nullptr;
    if (WaitForInputIdle(pi.hProcess, kTimeoutMs) == 0) run.idle = NowMs() - t0;
    while (NowMs() - t0 < kTimeoutMs) {
        HWND w = VisibleWindow(pi.dwProcessId, caption);
        if (w && (!filled || Filled(w))) {
            window = w;
            run.onScreen = NowMs() - t0;
            break;
        }
        if (WaitForSingleObject(pi.hProcess, 2) == WAIT_OBJECT_0) break;
    }
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, kTimeoutMs) == WAIT_OBJECT_0) {
        run.exited = NowMs() - t0;
    } else {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, kTimeoutMs);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return run;
}

// The figures of one program over the runs.
struct Figures {
    Stats shown, idle, life;
    void Add(const Run& r) {
        if (r.onScreen) shown.values.push_back(*r.onScreen);
        if (r.idle) idle.values.push_back(*r.idle);
        if (r.exited) life.values.push_back(*r.exited);
    }
    void Print(const std::string& who, const char* shownWhat) const {
        shown.Print((who + ": " + shownWhat).c_str());
        idle.Print((who + ": idle in its message loop").c_str());
        life.Print((who + ": start to end (closed at once)").c_str());
    }
};

// The phases of one probed start, in order, each from just before CreateProcess.
constexpr int kPhases = 5;
constexpr const char* kPhaseNames[kPhases] = {"process started", "first window", "controls made",
                                              "first paint", "idle"};

struct PhaseRun {
    bool ok = false;
    PhaseMark marks[kPhases]{};
    LONG hookCalls = 0, counterReads = 0;
};

class Probe {
public:
    Probe(const std::wstring& dll, DWORD serverPid) : serverPid_(serverPid) {
        section_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(ProbeShared), kivo::bench::kProbeSection);
        if (section_) {
            shared_ = static_cast<ProbeShared*>(
                MapViewOfFile(section_, FILE_MAP_WRITE, 0, 0, sizeof(ProbeShared)));
        }
        module_ = LoadLibraryW(dll.c_str());
        if (module_) {
            hook_ = reinterpret_cast<HOOKPROC>(
                reinterpret_cast<void*>(GetProcAddress(module_, "PhaseProbeCbt")));
        }
    }
    ~Probe() {
        if (shared_) UnmapViewOfFile(shared_);
        if (section_) CloseHandle(section_);
        if (module_) FreeLibrary(module_);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    explicit operator bool() const { return shared_ && hook_; }

    PhaseRun Start(const std::wstring& exe, const wchar_t* args, const wchar_t* caption,
                   bool filled);

private:
    DWORD serverPid_;
    HANDLE section_ = nullptr;
    ProbeShared* shared_ = nullptr;
    HMODULE module_ = nullptr;
    HOOKPROC hook_ = nullptr;
};

PhaseRun Probe::Start(const std::wstring& exe, const wchar_t* args, const wchar_t* caption,
                      bool filled) {
    PhaseRun run;
    *shared_ = ProbeShared{};
    shared_->serverPid = serverPid_;
    std::wstring line = L"\"" + exe + L"\" " + args;
    STARTUPINFOW si{sizeof(si)};
    PROCESS_INFORMATION pi{};
    const long long before = kivo::bench::ServerReplies(serverPid_);
    const double t0 = NowMs();
    // Suspended, so that the hook is on its thread before it makes a window.
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "cannot start %ls: error %lu\n", exe.c_str(), GetLastError());
        return run;
    }
    PhaseMark& started = run.marks[0];
    started = {1, NowMs(), kivo::bench::ServerReplies(serverPid_), 0, 0};
    shared_->targetPid = pi.dwProcessId;
    HHOOK hook = SetWindowsHookExW(WH_CBT, hook_, module_, pi.dwThreadId);
    if (!hook) {
        static bool told = false;
        if (!told) {
            std::fprintf(stderr, "the probe hooks every thread (error %lu on one thread)\n",
                         GetLastError());
            told = true;
        }
        hook = SetWindowsHookExW(WH_CBT, hook_, module_, 0);
    }
    ResumeThread(pi.hThread);
    PhaseMark& idle = run.marks[4];
    if (WaitForInputIdle(pi.hProcess, kTimeoutMs) == 0) {
        idle.ms = NowMs();
        idle.requests = kivo::bench::ServerReplies(serverPid_);
        idle.windows = shared_->windows;
        idle.paints = shared_->paints;
        idle.seen = 1;
    }
    run.marks[1] = shared_->firstWindow;
    run.marks[2] = shared_->controlsMade;
    run.marks[3] = shared_->firstPaint;
    run.hookCalls = shared_->hookCalls;
    run.counterReads = shared_->counterReads + 2;
    run.ok = hook != nullptr && before >= 0;
    for (PhaseMark& m : run.marks) {
        run.ok = run.ok && m.seen;
        m.ms -= t0;
        m.requests -= before;
    }
    HWND window = nullptr;
    while (!window && NowMs() - t0 < kTimeoutMs) {
        HWND w = VisibleWindow(pi.dwProcessId, caption);
        if (w && (!filled || Filled(w))) window = w;
        if (!window && WaitForSingleObject(pi.hProcess, 2) == WAIT_OBJECT_0) break;
    }
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, kTimeoutMs);
    }
    if (hook) UnhookWindowsHookEx(hook);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return run;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One table: per phase the medians of the time, the requests, the windows
// and the paints over the probed runs.
void PrintPhases(const char* who, const std::vector<PhaseRun>& runs) {
    std::vector<PhaseRun> good;
    for (const PhaseRun& r : runs) {
        if (r.ok) good.push_back(r);
    }
    std::printf("%s, %zu probed starts (medians)\n", who, good.size());
    if (good.empty()) return;
    std::printf("  %-16s %9s %9s %8s %7s\n", "phase", "ms", "requests", "windows", "paints");
    for (int p = 0; p < kPhases; ++p) {
        std::vector<double> ms, req, win, paint;
        for (const PhaseRun& r : good) {
            ms.push_back(r.marks[p].ms);
            req.push_back(static_cast<double>(r.marks[p].requests));
            win.push_back(r.marks[p].windows);
            paint.push_back(r.marks[p].paints);
        }
        std::printf("  %-16s %9.1f %9.0f %8.0f %7.0f\n", kPhaseNames[p], Median(ms), Median(req),
                    Median(win), Median(paint));
    }
    std::vector<double> hooks, subclassed, reads;
    for (const PhaseRun& r : good) {
        hooks.push_back(r.hookCalls);
        subclassed.push_back(r.marks[kPhases - 1].windows);
        reads.push_back(r.counterReads);
    }
    std::printf("  the probe's own: %.0f hook calls, %.0f windows subclassed, %.0f counter reads\n",
                Median(hooks), Median(subclassed), Median(reads));
}

// The wineserver's round trip on this machine: the mean time of a call that
// is one request and nothing else, and the requests it really made each.
struct RoundTrip {
    double us = 0;
    double requestsEach = 0;
};
RoundTrip MeasureRoundTrip(DWORD serverPid) {
    constexpr int kCalls = 4000;
    DWORD code = 0;
    const long long before = kivo::bench::ServerReplies(serverPid);
    const double t0 = NowMs();
    for (int i = 0; i < kCalls; ++i) GetExitCodeProcess(GetCurrentProcess(), &code);
    const double t1 = NowMs();
    const long long after = kivo::bench::ServerReplies(serverPid);
    return {(t1 - t0) * 1000.0 / kCalls, static_cast<double>(after - before) / kCalls};
}

// The wineserver replies one read of the counter costs (the read itself).
long long ReadCost(DWORD serverPid) {
    const long long a = kivo::bench::ServerReplies(serverPid);
    const long long b = kivo::bench::ServerReplies(serverPid);
    return a < 0 || b < 0 ? -1 : b - a;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    DWORD serverPid = 0;
    if (argc > 2 && lstrcmpW(argv[1], L"--server-pid") == 0) {
        serverPid = static_cast<DWORD>(_wtoi(argv[2]));
        argc -= 2;
        argv += 2;
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: dialog_bench.exe [--server-pid <pid>] <scr> <trivial_window.exe> "
                     "[runs] [other scr]\n");
        return 2;
    }
    const std::wstring scr = argv[1], trivial = argv[2];
    const int runs = argc > 3 ? std::max(1, _wtoi(argv[3])) : 15;
    const std::wstring other = argc > 4 ? argv[4] : L"";
    if (!WriteSettingsFile(kDir)) {
        std::fprintf(stderr, "cannot write the settings file in %ls\n", kDir);
        return 1;
    }
    InstallDirOverride install(kDir);

    Figures dialog, trivialWindow, otherDialog;
    // One start of each first, unmeasured: the first start loads Wine's DLLs
    // from disk, which no later start pays.
    TimeOneStart(scr, L"/c", L"Kivo Dovuvo", true);
    TimeOneStart(trivial, L"", L"Kivo trivial window", false);
    if (!other.empty()) TimeOneStart(other, L"/c", L"Kivo Dovuvo", true);
    for (int i = 0; i < runs; ++i) {
        // Alternate, so that a slow spell of the machine hits all alike.
        dialog.Add(TimeOneStart(scr, L"/c", L"Kivo Dovuvo", true));
        trivialWindow.Add(TimeOneStart(trivial, L"", L"Kivo trivial window", false));
        if (!other.empty()) otherDialog.Add(TimeOneStart(other, L"/c", L"Kivo Dovuvo", true));
    }
    std::printf(
        "Start to window, %d runs each (goal: dialog on screen and filled within 60 ms "
        "of the trivial window, medians)\n",
        runs);
    dialog.Print("dialog /c", "on screen and filled");
    if (!other.empty()) otherDialog.Print("other dialog /c", "on screen and filled");
    trivialWindow.Print("trivial window", "on screen");
    const auto printDifference = [&](const char* what, const Figures& d) {
        if (!d.shown.values.empty() && !trivialWindow.shown.values.empty()) {
            std::printf("%-48s %7.1f ms\n", what, d.shown.At(0.5) - trivialWindow.shown.At(0.5));
        }
    };
    printDifference("dialog minus trivial (medians, on screen)", dialog);
    if (!other.empty())
        printDifference("other dialog minus trivial (medians, on screen)", otherDialog);
    if (serverPid != 0) {
        wchar_t self[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring dll(self, n);
        dll = dll.substr(0, dll.find_last_of(L'\\') + 1) + L"phase_probe.dll";
        Probe probe(dll, serverPid);
        if (!probe) {
            std::fprintf(stderr, "cannot load %ls or make its section\n", dll.c_str());
        } else {
            std::vector<PhaseRun> dialogPhases, trivialPhases;
            for (int i = 0; i < runs; ++i) {
                dialogPhases.push_back(probe.Start(scr, L"/c", L"Kivo Dovuvo", true));
                trivialPhases.push_back(probe.Start(trivial, L"", L"Kivo trivial window", false));
            }
            std::printf(
                "\nStart-up phases, from just before CreateProcess; requests are the "
                "wineserver's replies to every process (a counter read costs %lld)\n",
                ReadCost(serverPid));
            PrintPhases("dialog /c", dialogPhases);
            PrintPhases("trivial window", trivialPhases);
            // What a machine's request cost makes of the difference: the
            // dialog's extra requests at idle, each one round trip.
            const RoundTrip trip = MeasureRoundTrip(serverPid);
            const auto idleRequests = [](const std::vector<PhaseRun>& runs) {
                std::vector<double> v;
                for (const PhaseRun& r : runs) {
                    if (r.ok) v.push_back(static_cast<double>(r.marks[kPhases - 1].requests));
                }
                return Median(v);
            };
            const double extra = idleRequests(dialogPhases) - idleRequests(trivialPhases);
            std::printf(
                "wineserver round trip here: %.1f us (%.2f requests per call); the "
                "dialog's %.0f extra requests at that: %.1f ms\n",
                trip.us, trip.requestsEach, extra, extra * trip.us / 1000.0);
        }
    }
    DeleteFileW((std::wstring(kDir) + L"\\dovuvo.dat").c_str());
    RemoveDirectoryW(kDir);
    RemoveDirectoryW(L"C:\\kivo-bench");
    return dialog.shown.values.size() == static_cast<size_t>(runs) ? 0 : 1;
}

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
// Usage: dialog_bench.exe <path of the .scr> <path of trivial_window.exe> [runs (15)]
//                         [path of another .scr, e.g. an earlier build, timed alike]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: dialog_bench.exe <scr> <trivial_window.exe> [runs] [other scr]\n");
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
    DeleteFileW((std::wstring(kDir) + L"\\dovuvo.dat").c_str());
    RemoveDirectoryW(kDir);
    RemoveDirectoryW(L"C:\\kivo-bench");
    return dialog.shown.values.size() == static_cast<size_t>(runs) ? 0 : 1;
}

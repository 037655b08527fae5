// Benchmark of whole screen-saver sessions ("Kivo Duvizu2.scr" /S), run under
// Wine by scripts/bench-saver.sh:
//   - the snapshot (screen capture + "BG.BMP" write), and, for comparison, a
//     bare capture into a 32-bit and into a 24-bit bitmap;
//   - the time from the start of "/S" to the renderer's start;
//   - the delay from the renderer's end to the program's end;
//   - the wait: rounds of a session whose renderer runs a long time, each
//     beside the same wait by renderer_waiter.exe, a program that only blocks
//     on the renderer's handle. The script reads the CPU time of each and of
//     the wineserver from /proc between two marker lines that this program
//     prints ("@mark open <who>" and "@mark close <who>"); it sleeps
//     meanwhile, so it adds nothing to either figure.
// The program reports its inner timings through KIVO_SAVER_TIMINGS; process
// start and end times come from the system (GetProcessTimes).
//
// Usage: saver_bench.exe <path of the .scr> <path of bench_renderer.exe>
//                        <path of renderer_waiter.exe> [sessions (20)]
//                        [long renderer seconds (30)] [wait rounds (5)]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kKey[] = L"Software\\kivocom";
constexpr wchar_t kValue[] = L"Install_Dir";
constexpr wchar_t kDir[] = L"C:\\kivo-bench\\Program Files\\Kivo";

long long Ticks(const FILETIME& t) {
    return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                  t.dwLowDateTime);
}

long long PreciseNow() {
    FILETIME t;
    GetSystemTimePreciseAsFileTime(&t);
    return Ticks(t);
}

double Ms(long long ticks) { return static_cast<double>(ticks) / 10000.0; }

double NowMs() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

struct Stats {
    std::vector<double> values;
    void Add(double v) { values.push_back(v); }
    double Percentile(double p) const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
        return v[i];
    }
    void Print(const char* name, const char* goal = "") const {
        if (values.empty()) {
            std::printf("%-44s no data\n", name);
            return;
        }
        std::printf("%-44s median %8.2f ms  p95 %8.2f ms  max %8.2f ms  (n=%zu)%s\n", name,
                    Percentile(0.5), Percentile(0.95), Percentile(1.0), values.size(), goal);
    }
};

// The "key=value" lines of the program's last session.
std::map<std::string, std::string> ReadTimings(const std::wstring& path) {
    std::map<std::string, std::string> figures;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return figures;
    char line[256];
    while (std::fgets(line, sizeof(line), f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const size_t eq = s.find('=');
        if (eq != std::string::npos) figures[s.substr(0, eq)] = s.substr(eq + 1);
    }
    std::fclose(f);
    return figures;
}

double Num(const std::map<std::string, std::string>& m, const char* key) {
    auto it = m.find(key);
    return it == m.end() ? -1 : std::stod(it->second);
}

long long Int(const std::map<std::string, std::string>& m, const char* key) {
    auto it = m.find(key);
    return it == m.end() ? 0 : std::stoll(it->second);
}

struct Session {
    bool ok = false;
    long long startedAt = 0;  // just before CreateProcess
    long long endedAt = 0;    // the program's exit time
    double cpuMs = 0;         // the program's whole CPU time
    std::map<std::string, std::string> timings;
};

// Where the long sessions' markers go; set only for the wait rounds.
struct Marks {
    const char* who = nullptr;
    DWORD rendererMs = 0;
};

// The settling time after a start, and the margin before the renderer's end,
// that the measured window leaves out.
constexpr DWORD kSettleMs = 3000;

void Mark(const char* what, const char* who) {
    std::printf("@mark %s %s\n", what, who);
    std::fflush(stdout);
}

// Runs `program args` with a renderer that lives rendererMs, to its end. With
// marks, prints the markers of the measured window while it waits.
Session RunProgram(const std::wstring& program, const std::wstring& args,
                   const std::wstring& timingsFile, DWORD rendererMs, const Marks& marks = {}) {
    Session s;
    DeleteFileW(timingsFile.c_str());
    SetEnvironmentVariableW(L"KIVO_SAVER_TIMINGS", timingsFile.c_str());
    SetEnvironmentVariableW(L"KIVO_BENCH_RENDERER_MS", std::to_wstring(rendererMs).c_str());
    std::wstring cmd = L"\"" + program + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    s.startedAt = PreciseNow();
    if (!CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi)) {
        std::fprintf(stderr, "cannot start %ls: error %lu\n", program.c_str(), GetLastError());
        return s;
    }
    CloseHandle(pi.hThread);
    if (marks.who && rendererMs > 3 * kSettleMs) {
        Sleep(kSettleMs);
        Mark("open", marks.who);
        Sleep(rendererMs - 2 * kSettleMs);
        Mark("close", marks.who);
    }
    const DWORD limit = rendererMs + 60000;
    if (WaitForSingleObject(pi.hProcess, limit) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "the program did not end within %lu ms\n", limit);
        TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        return s;
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    FILETIME created, exited, kernel, user;
    GetProcessTimes(pi.hProcess, &created, &exited, &kernel, &user);
    CloseHandle(pi.hProcess);
    s.endedAt = Ticks(exited);
    s.cpuMs = Ms(Ticks(kernel) + Ticks(user));
    s.timings = ReadTimings(timingsFile);
    s.ok = code == 0;
    if (!s.ok) std::fprintf(stderr, "%ls failed: exit code %lu\n", program.c_str(), code);
    return s;
}

// One screen-saver session ("/S"); it must have written its timings.
Session RunSession(const std::wstring& scr, const std::wstring& timingsFile, DWORD rendererMs,
                   const Marks& marks = {}) {
    Session s = RunProgram(scr, L"/S", timingsFile, rendererMs, marks);
    if (s.ok && s.timings.empty()) {
        std::fprintf(stderr, "the session wrote no timings\n");
        s.ok = false;
    }
    return s;
}

// Copies the screen into a bitmap of the given depth, as the snapshot does.
double CaptureMs(int bits, int reps) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w + 10;
    info.bmiHeader.biHeight = -(h + 10);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
    void* px = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &px, nullptr, 0);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    HDC screen = GetDC(nullptr);
    Stats st;
    for (int i = 0; i < reps; ++i) {
        const double t = NowMs();
        BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
        GdiFlush();
        st.Add(NowMs() - t);
    }
    ReleaseDC(nullptr, screen);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
    return st.Percentile(0.5);
}

bool MakeDirs(const std::wstring& path) {
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\')
            CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Keeps the install-directory value as it was.
class RegistryRestore {
public:
    RegistryRestore() {
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
            wchar_t buf[1024];
            DWORD size = sizeof(buf), type = 0;
            if (RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(buf),
                                 &size) == ERROR_SUCCESS &&
                type == REG_SZ) {
                saved_ = std::wstring(buf, size / sizeof(wchar_t));
            }
            RegCloseKey(key);
        }
    }
    ~RegistryRestore() {
        HKEY key;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
            return;
        }
        if (saved_) {
            RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(saved_->data()),
                           static_cast<DWORD>(saved_->size() * sizeof(wchar_t)));
        } else {
            RegDeleteValueW(key, kValue);
        }
        RegCloseKey(key);
    }

private:
    std::optional<std::wstring> saved_;
};

bool SetInstallDir(const std::wstring& dir) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LONG r =
        RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                       static_cast<DWORD>((dir.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: saver_bench <scr> <bench_renderer.exe> <renderer_waiter.exe> "
                     "[sessions] [seconds] [rounds]\n");
        return 2;
    }
    const std::wstring scr = argv[1];
    const std::wstring renderer = argv[2];
    const std::wstring waiter = argv[3];
    const int sessions = argc > 4 ? _wtoi(argv[4]) : 20;
    const int longSeconds = argc > 5 ? _wtoi(argv[5]) : 30;
    const int rounds = argc > 6 ? _wtoi(argv[6]) : 5;

    RegistryRestore restore;
    if (!MakeDirs(kDir) || !SetInstallDir(kDir) ||
        !CopyFileW(renderer.c_str(), (std::wstring(kDir) + L"\\Kivocom.exe").c_str(), FALSE)) {
        std::fprintf(stderr, "cannot set up the install directory: error %lu\n", GetLastError());
        return 1;
    }
    const std::wstring timingsFile = std::wstring(kDir) + L"\\..\\timings.txt";

    std::printf("screen %dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    std::printf("%-44s %8.2f ms (median of 10)\n", "bare capture, 32-bit bitmap",
                CaptureMs(32, 10));
    std::printf("%-44s %8.2f ms (median of 10)\n", "bare capture, 24-bit bitmap",
                CaptureMs(24, 10));

    Stats capture, encode, write, snapshot, startToRenderer, startToRendererInner, endDelay,
        endNoticed, wholeCpu;
    // A renderer that lives long enough for the program to settle into its wait.
    for (int i = 0; i < sessions; ++i) {
        Session s = RunSession(scr, timingsFile, 300);
        if (!s.ok) return 1;
        capture.Add(Num(s.timings, "snapshot_capture_ms"));
        encode.Add(Num(s.timings, "snapshot_encode_ms"));
        write.Add(Num(s.timings, "snapshot_write_ms"));
        snapshot.Add(Num(s.timings, "snapshot_total_ms"));
        startToRenderer.Add(Ms(Int(s.timings, "renderer_start_time") - s.startedAt));
        startToRendererInner.Add(Num(s.timings, "process_start_to_renderer_start_ms"));
        endDelay.Add(Ms(s.endedAt - Int(s.timings, "renderer_exit_time")));
        endNoticed.Add(Num(s.timings, "end_noticed_after_renderer_exit_ms"));
        wholeCpu.Add(s.cpuMs);
    }
    capture.Print("snapshot: screen capture");
    encode.Print("snapshot: 24-bit encoding");
    write.Print("snapshot: file write + replace");
    snapshot.Print("snapshot: capture + file write", "  goal <= 40 ms");
    startToRenderer.Print("\"/S\" started -> renderer started");
    startToRendererInner.Print("program's process start -> renderer start");
    endNoticed.Print("renderer's end -> noticed by the program");
    endDelay.Print("renderer's end -> program's end", "  goal p95 < 5 ms");
    wholeCpu.Print("program's whole CPU time per session");

    // The wait, beside the waiter, alternating so that a slow spell of the
    // machine hits both alike.
    const std::wstring rendererInstalled = std::wstring(kDir) + L"\\Kivocom.exe";
    const std::wstring waiterArgs = L"\"" + rendererInstalled + L"\"";
    const DWORD longMs = static_cast<DWORD>(std::max(longSeconds, 0)) * 1000;
    Stats waitCpu, wakes;
    for (int i = 0; i < rounds && longMs > 0; ++i) {
        const Session s = RunSession(scr, timingsFile, longMs, {"saver", longMs});
        if (!s.ok) return 1;
        waitCpu.Add(Num(s.timings, "wait_cpu_ms"));
        wakes.Add(static_cast<double>(Int(s.timings, "wait_wakes")));
        if (!RunProgram(waiter, waiterArgs, timingsFile, longMs, {"waiter", longMs}).ok) return 1;
    }
    if (!waitCpu.values.empty()) {
        std::printf("%-44s median %8.2f ms over %d s, %.0f wakes (its own count; 10 ms steps)\n",
                    "program's CPU time while the renderer runs", waitCpu.Percentile(0.5),
                    longSeconds, wakes.Percentile(0.5));
    }
    DeleteFileW(timingsFile.c_str());
    DeleteFileW((std::wstring(kDir) + L"\\BG.BMP").c_str());
    DeleteFileW((std::wstring(kDir) + L"\\Kivocom.exe").c_str());
    RemoveDirectoryW(kDir);
    return 0;
}

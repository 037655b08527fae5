// Waiting, and starting, watching and ending processes for the Wine tests.
#include "testlib.h"
// After <windows.h>, which testlib.h brings.
#include <tlhelp32.h>

#include <algorithm>

namespace kivo::test {

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Checks cond, pumping messages each time, and waits at most pollMs between checks until the
// deadline. One last check after the deadline means a condition that turned true right at the end
// still counts. A timeout of 0 still checks once.
bool WaitUntil(const std::function<bool()>& cond, DWORD timeoutMs, DWORD pollMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        PumpMessages();
        if (cond()) return true;
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(pollMs, deadline - now));
        // Wakes early for a message to one of our windows, so they stay responsive.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    }
    PumpMessages();
    return cond();
}

// Returns true once the handle is signalled. WAIT_OBJECT_0 + 1 means a message arrived, which is
// pumped before waiting again for the time left.
bool WaitForHandle(HANDLE h, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        PumpMessages();
        ULONGLONG now = GetTickCount64();
        DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, left, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) return true;
        if (r != WAIT_OBJECT_0 + 1) return false;  // timeout or failure
    }
}

// startedByUs decides whether Reset may terminate the process.
Process::Process(HANDLE handle, DWORD pid, bool startedByUs)
    : handle_(handle), pid_(pid), startedByUs_(startedByUs) {}

// A failed Process has no handle. An error of 0 becomes ERROR_GEN_FAILURE, so startError is never
// 0 on failure.
Process Process::Failed(DWORD error) {
    Process p;
    p.startError_ = error ? error : ERROR_GEN_FAILURE;
    return p;
}

Process::~Process() { Reset(); }

Process::Process(Process&& other) noexcept
    : handle_(other.handle_),
      pid_(other.pid_),
      startedByUs_(other.startedByUs_),
      startError_(other.startError_) {
    // The moved-from object loses its handle, so its destructor neither kills nor closes anything.
    other.handle_ = nullptr;
    other.startedByUs_ = false;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        Reset();
        handle_ = other.handle_;
        pid_ = other.pid_;
        startedByUs_ = other.startedByUs_;
        startError_ = other.startError_;
        other.handle_ = nullptr;
        other.startedByUs_ = false;
    }
    return *this;
}

// A process this object started that is still running is terminated with exit code 1, with up to 5
// seconds for it to end. An attached process only has its handle closed.
void Process::Reset() {
    if (!handle_) return;
    if (startedByUs_ && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(handle_, 1);
        WaitForSingleObject(handle_, 5000);
    }
    CloseHandle(handle_);
    handle_ = nullptr;
}

Process Start(const std::wstring& exe, const std::wstring& args, const std::wstring& cwd) {
    // The executable is quoted so paths with spaces survive, and args are appended verbatim. An
    // empty cwd makes the child inherit this process's working directory.
    std::wstring cmd = L"\"" + exe + L"\"";
    if (!args.empty()) cmd += L" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
        return Process::Failed(GetLastError());
    }
    // Only the process handle is kept.
    CloseHandle(pi.hThread);
    return Process(pi.hProcess, pi.dwProcessId, true);
}

// The handle is opened as not started by us, so destroying the Process never kills it.
Process Attach(DWORD pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE,
                           FALSE, pid);
    if (!h) return Process::Failed(GetLastError());
    return Process(h, pid, false);
}

bool WaitExit(Process& p, DWORD timeoutMs) { return p && WaitForHandle(p.handle(), timeoutMs); }

// Returns 0xFFFFFFFF for an invalid Process or a failed query. While the process runs,
// GetExitCodeProcess reports STILL_ACTIVE.
DWORD ExitCode(const Process& p) {
    DWORD code = 0;
    if (!p || !GetExitCodeProcess(p.handle(), &code)) return static_cast<DWORD>(-1);
    return code;
}

bool IsRunning(const Process& p) { return p && WaitForSingleObject(p.handle(), 0) == WAIT_TIMEOUT; }

// Matches the snapshot's bare executable name against imageName, ignoring case.
std::vector<DWORD> FindProcesses(const std::wstring& imageName) {
    std::vector<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32W pe{};
    pe.dwSize = sizeof pe;
    for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe)) {
        if (lstrcmpiW(pe.szExeFile, imageName.c_str()) == 0) ids.push_back(pe.th32ProcessID);
    }
    CloseHandle(snap);
    return ids;
}

// Returns the first matching process id, or 0 if none appears before the timeout.
DWORD WaitForProcessStart(const std::wstring& imageName, DWORD timeoutMs) {
    DWORD pid = 0;
    WaitUntil(
        [&] {
            std::vector<DWORD> ids = FindProcesses(imageName);
            if (!ids.empty()) pid = ids.front();
            return pid != 0;
        },
        timeoutMs);
    return pid;
}

// True only when the process is gone within 5 seconds; a process that cannot be opened gives
// false.
bool TerminateProcessById(DWORD pid, UINT exitCode) {
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!h) return false;
    // A process that ended meanwhile refuses to be terminated but is gone all the same.
    TerminateProcess(h, exitCode);
    bool gone = WaitForSingleObject(h, 5000) == WAIT_OBJECT_0;
    CloseHandle(h);
    return gone;
}

// Counts only the processes that actually ended.
int KillProcesses(const std::wstring& imageName) {
    int ended = 0;
    for (DWORD pid : FindProcesses(imageName)) {
        if (TerminateProcessById(pid)) ++ended;
    }
    return ended;
}

}  // namespace kivo::test

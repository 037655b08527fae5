// The yardstick for the saver's wait in scripts/bench-saver.sh: starts the
// renderer named on its command line, as the saver does, and blocks on its
// process handle until it ends. Nothing else: no window, no message queue, no
// timer. Whatever the saver's wait costs beyond this program's is its own.
//
// Usage: renderer_waiter.exe "<path of the renderer>"
#include <windows.h>

#include <string>

namespace {

// The command line after the program's own name, without surrounding quotes.
std::wstring Argument() {
    const wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p) ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    std::wstring arg(p);
    while (!arg.empty() && (arg.back() == L' ' || arg.back() == L'\t')) arg.pop_back();
    if (arg.size() >= 2 && arg.front() == L'"' && arg.back() == L'"') {
        arg = arg.substr(1, arg.size() - 2);
    }
    return arg;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::wstring path = Argument();
    if (path.empty()) return 2;
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started)) {
        return 1;
    }
    CloseHandle(started.hThread);
    const DWORD woke = WaitForSingleObject(started.hProcess, INFINITE);
    CloseHandle(started.hProcess);
    return woke == WAIT_OBJECT_0 ? 0 : 1;
}

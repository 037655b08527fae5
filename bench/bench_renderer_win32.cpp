// The renderer stand-in of the saver benchmark: like the real renderer it
// takes "BG.BMP" from beside its own file and deletes it (the next session's
// snapshot then lands on no old file), then lives for KIVO_BENCH_RENDERER_MS
// milliseconds (inherited from the benchmark through the saver) and exits
// with code 0. No window: it costs the saver nothing to watch.
#include <windows.h>

#include <cstdlib>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        std::wstring snapshot(self, n);
        snapshot.erase(snapshot.find_last_of(L'\\') + 1);
        DeleteFileW((snapshot + L"BG.BMP").c_str());  // absent already: nothing to do
    }
    char text[32] = "0";
    GetEnvironmentVariableA("KIVO_BENCH_RENDERER_MS", text, sizeof(text));
    const long ms = std::strtol(text, nullptr, 10);
    if (ms > 0) Sleep(static_cast<DWORD>(ms));
    ExitProcess(0);
}

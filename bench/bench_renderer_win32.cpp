// The renderer stand-in of the saver benchmark: lives for KIVO_BENCH_RENDERER_MS
// milliseconds (inherited from the benchmark through the saver), then exits
// with code 0. No window, no files: it costs the saver nothing to watch.
#include <windows.h>

#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char text[32] = "0";
    GetEnvironmentVariableA("KIVO_BENCH_RENDERER_MS", text, sizeof(text));
    const long ms = std::strtol(text, nullptr, 10);
    if (ms > 0) Sleep(static_cast<DWORD>(ms));
    ExitProcess(0);
}

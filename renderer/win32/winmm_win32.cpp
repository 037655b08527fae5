// LoadLibraryExW with LOAD_LIBRARY_SEARCH_SYSTEM32 looks in the system folder and
// nowhere else, whatever the process's search path says.
#include "renderer/win32/winmm_win32.h"

namespace kivo::renderer {
namespace {

template <typename F>
bool Resolve(HMODULE module, const char* name, F& out) {
    out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return out != nullptr;
}

}  // namespace

const Winmm* SystemWinmm() {
    static Winmm functions{};
    static bool loaded = false;
    if (loaded) return &functions;
    // Kept loaded until the process ends: the sound stream and the frame clock use it
    // to the last frame.
    HMODULE module = LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return nullptr;
    Winmm f{};
    const bool all = Resolve(module, "waveOutGetNumDevs", f.waveOutGetNumDevs) &&
                     Resolve(module, "waveOutOpen", f.waveOutOpen) &&
                     Resolve(module, "waveOutClose", f.waveOutClose) &&
                     Resolve(module, "waveOutPrepareHeader", f.waveOutPrepareHeader) &&
                     Resolve(module, "waveOutUnprepareHeader", f.waveOutUnprepareHeader) &&
                     Resolve(module, "waveOutWrite", f.waveOutWrite) &&
                     Resolve(module, "waveOutReset", f.waveOutReset) &&
                     Resolve(module, "waveOutPause", f.waveOutPause) &&
                     Resolve(module, "waveOutRestart", f.waveOutRestart) &&
                     Resolve(module, "waveOutGetErrorTextW", f.waveOutGetErrorTextW) &&
                     Resolve(module, "timeBeginPeriod", f.timeBeginPeriod) &&
                     Resolve(module, "timeEndPeriod", f.timeEndPeriod);
    if (!all) {
        FreeLibrary(module);
        return nullptr;
    }
    functions = f;
    loaded = true;
    return &functions;
}

}  // namespace kivo::renderer

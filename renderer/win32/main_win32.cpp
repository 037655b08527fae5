// Kivocom.exe: the entry point of the comet renderer.
#include <windows.h>

#include "renderer/win32/renderer_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // First of all: every library loaded from here on, by us or by the system's own
    // libraries, comes from the system folder, never from beside this program or from
    // the working directory. The call fails only for a flag it does not know.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    return kivo::renderer::RunRenderer();
}

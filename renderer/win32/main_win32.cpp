// Kivocom.exe: the entry point of the comet renderer.
#include <windows.h>

#include "renderer/win32/renderer_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return kivo::renderer::RunRenderer(); }

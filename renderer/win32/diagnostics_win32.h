// What the renderer's diagnostic file says of failures: its lines are written
// by win32::StatsFile when the environment variable KIVO_RENDERER_STATS names
// a file. The show never depends on it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kivo::renderer {

// The environment variable that names the diagnostic file.
inline constexpr wchar_t kStatsVariable[] = L"KIVO_RENDERER_STATS";

// Wide text as UTF-8, for the file.
std::string Utf8(std::wstring_view text);
// A Win32 error as the file states it: "error N (the system's text)", or
// "error N" when the system has none.
std::string ErrorDetail(DWORD code);

}  // namespace kivo::renderer

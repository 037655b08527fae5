// Screen-saver session, the parts that need no platform: the renderer's
// command line, the cursor watch's decision and the texts of the session's
// error reports. Where the snapshot and the renderer live, and the snapshot's
// size, are the install folder's (settings/install_folder.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "forms/report.h"

namespace kivo::saver {

// The renderer's whole command line: its path in quotes and no arguments, so
// a directory with spaces is never split into a program and arguments.
std::wstring RendererCommandLine(std::wstring_view rendererPath);

// The cursor watch, one tick. A successful reading replaces the buffer; a
// failed one (nullopt) leaves it as it was, so a failing read never ends the
// session by itself. True when the buffer now differs from the start position
// on either axis, exactly: one pixel is a move.
struct CursorPoint {
    int32_t x = 0;
    int32_t y = 0;
};
bool CursorWatchTick(CursorPoint start, CursorPoint& buffer, std::optional<CursorPoint> reading);

// Why the session had to stop: the error number the report gives (and the
// program ends with), and what it says.
struct Report {
    forms::ErrorNumber number;
    std::wstring description;  // names the key, value or path involved
};

namespace win32_error = forms::win32_error;

Report NotInstalledReport();
// The snapshot could not be written to snapshotPath. systemText is the
// platform's wording of systemError; readOnly says the snapshot file itself is
// read-only.
Report SnapshotReport(std::wstring_view snapshotPath, uint32_t systemError,
                      std::wstring_view systemText, bool readOnly);
// The renderer at rendererPath could not be started.
Report RendererReport(std::wstring_view rendererPath, uint32_t systemError,
                      std::wstring_view systemText);

}  // namespace kivo::saver

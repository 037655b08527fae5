// Screen-saver mode: the main window frmmain, whose load event takes the
// desktop snapshot, starts the renderer and waits for it; and the cursor watch.
#pragma once

#include <windows.h>

#include <string>

#include "forms/form_win32.h"
#include "saver/session.h"
#include "saver/snapshot_win32.h"

namespace kivo::saver {

// Loads frmmain hidden and runs the whole session; ends the program.
// `startCursor` is where the cursor was at start-up: the cursor watch's
// reference.
[[noreturn]] void RunScreenSaver(POINT startCursor);

// Starts the renderer at `path` (no arguments, shown normally, in our current
// directory) and waits until its process has ended, processing this
// program's window events as they come (it wakes for nothing else); then ends
// the program. Should that wait fail, it waits on the renderer alone; should
// that fail too, it stops the renderer and reports. A renderer that cannot be
// started is reported, and the program ends.
[[noreturn]] void RunAndWaitForExit(std::wstring path);

// frmmain: never shown; it owns Picture1 (the snapshot) and Timer1 (the
// cursor watch).
class MainForm : public forms::Form {
public:
    explicit MainForm(POINT startCursor);

    // The load event, run by Load: snapshot, its file, renderer, wait.
    // Never returns.
    [[noreturn]] void Form_Load();
    // The cursor watch: ends the program once the cursor has left the
    // position recorded at start-up.
    void Timer1_Timer();

protected:
    void OnLoad() override { Form_Load(); }
    void OnTimer(const forms::ControlSpec& control) override;

private:
    const POINT startCursor_;
    CursorPoint cursorBuffer_;   // the last position read; starts at the start position
    PersistentBitmap picture1_;  // Picture1's persistent bitmap
    FileImage fileImage_;        // the snapshot file's bytes, prepared during the screen copy
};

}  // namespace kivo::saver

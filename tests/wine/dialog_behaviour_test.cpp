// The settings dialog's behaviour, driving the real program
// ("Kivo Duvizu2.scr /c") the way a user does: what it shows for a given
// settings file, what "OK" writes, what "Cancel" and the close box leave
// alone, how it reports a save it cannot make, and the colour picker behind
// the swatches.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testlib/testlib.h"
// After <windows.h>, which testlib.h brings.
#include <commctrl.h>

namespace kivo {
namespace {

using test::InstallDirScope;
using test::Process;

using test::ScrPath;

// What "OK" writes when nothing was loaded or changed: the design-time values.
const std::string kDesign = "1,255,128,0,1,0,0,0,1,0,1,0,255,128,0,0,0,-1\r\n";

// kDesign with one field (0-based) replaced.
std::string WithField(const std::string& line, int field, const std::string& value) {
    // Rebuilds a settings line with one field swapped; the line must end in the two characters
    // "\r\n", which are cut off before splitting on commas and put back at the end. For example,
    // WithField(kDesign, 7, "1") turns the eighth value from 0 to 1 and leaves the other seventeen
    // as they were. A field index past the last value makes fields.at throw std::out_of_range.
    std::vector<std::string> fields;
    std::stringstream in(line.substr(0, line.size() - 2));
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    fields.at(static_cast<size_t>(field)) = value;
    std::string out;
    // The first field gets an empty prefix, so the result has no leading comma.
    for (size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + fields[i];
    return out + "\r\n";
}

// Turns file bytes into one printable line so that a failed comparison shows stray or missing line
// endings. A missing file prints as "<no file>", which keeps it apart from an empty file, which
// prints as nothing.
std::string Printable(const std::optional<std::string>& bytes) {
    if (!bytes) return "<no file>";
    std::string out;
    for (char c : *bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The files in a folder, for checking that a failed save leaves nothing behind.
std::vector<std::wstring> FilesIn(const std::wstring& dir) {
    // "." and ".." are skipped. A folder that is missing, or that the search cannot open, gives an
    // empty list just as an empty folder does.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(test::JoinPath(dir, L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// The running dialog and its controls.
struct Dialog {
    // The running program; Open fills it and the remaining handles, and PressOk and the cancel
    // test wait on it to end.
    Process process;
    HWND hwnd = nullptr;
    HWND ok = nullptr, cancel = nullptr, combo = nullptr;
    // In the order ControlsOfClass returns them; index i is the "sldrate(i)" named in the traces
    // and cases.
    HWND sliders[5] = {};
    // Check boxes in file order: Check1, chksnd, Check2(0), Check2(1), Check3(0), Check4.
    HWND checks[6] = {};
    // Swatches: Label6 (trail), Label7 (comet).
    HWND swatches[2] = {};

    // The position is read from the trackbar itself each time, so polling it sees changes as the
    // dialog makes them.
    int Slider(int i) const { return test::ReadTrackbar(sliders[i]).pos; }
};

// Check boxes are found by these exact texts, the trailing space of "Constant Speed " included,
// and their order sets the order of Dialog::checks.
constexpr const wchar_t* kCheckCaptions[6] = {L"Screen Shake",    L"Sound",
                                              L"Constant Speed ", L"Same Size",
                                              L"Random Colors",   L"Force Different Resolution"};

// Starts the program with args in cwd, waits for the "Kivo Dovuvo" window and looks up every
// control. It fails at the first missing piece, and exactly five trackbars must be present.
testing::AssertionResult Open(Dialog& d, const wchar_t* args = L"/c",
                              const std::wstring& cwd = L"") {
    d.process = test::Start(ScrPath(), args, cwd);
    if (!d.process)
        return testing::AssertionFailure() << "start failed: " << d.process.startError();
    d.hwnd =
        test::WaitForWindow(d.process.pid(), L"Kivo Dovuvo", L"", test::kDefaultTimeoutMs, true);
    if (!d.hwnd) return testing::AssertionFailure() << "no dialog";
    d.ok = test::FindControl(d.hwnd, L"Button", L"OK");
    d.cancel = test::FindControl(d.hwnd, L"Button", L"Cancel");
    d.combo = test::FindControl(d.hwnd, L"ComboBox");
    const std::vector<test::ControlInfo> sliders = test::ControlsOfClass(d.hwnd, TRACKBAR_CLASSW);
    if (sliders.size() != 5) return testing::AssertionFailure() << sliders.size() << " sliders";
    for (int i = 0; i < 5; ++i) d.sliders[i] = sliders[static_cast<size_t>(i)].hwnd;
    for (int i = 0; i < 6; ++i) {
        d.checks[i] = test::FindControl(d.hwnd, L"Button", kCheckCaptions[i]);
        if (!d.checks[i]) return testing::AssertionFailure() << "no check box " << i;
    }
    // The swatches are the first two Static controls with no text; every captioned label is passed
    // over.
    int swatch = 0;
    for (const test::ControlInfo& c : test::ControlsOfClass(d.hwnd, L"Static")) {
        if (c.text.empty() && swatch < 2) d.swatches[swatch++] = c.hwnd;
    }
    // Missing OK, Cancel or combo handles are checked only here, after the sliders and check
    // boxes.
    if (!d.ok || !d.cancel || !d.combo || swatch != 2) {
        return testing::AssertionFailure() << "controls missing";
    }
    return testing::AssertionSuccess();
}

// Presses "OK" and waits for the program to end by itself.
testing::AssertionResult PressOk(Dialog& d, DWORD expectedExit = 0) {
    // Passes only if the click alone makes the program end within the wait, with the given exit
    // code.
    test::Click(d.ok);
    if (!test::WaitExit(d.process)) return testing::AssertionFailure() << "still running";
    if (test::ExitCode(d.process) != expectedExit) {
        return testing::AssertionFailure() << "exit code " << test::ExitCode(d.process);
    }
    return testing::AssertionSuccess();
}

// Posted messages are handled in order: once a key posted after them has
// moved a slider, everything posted before it has been handled too.
testing::AssertionResult Settle(Dialog& d) {
    // Moves slider 0 one step and back, so its final value and the saved file are unchanged. A
    // slider at 50 goes left and then right; at any other value, such as the design value 1, it
    // goes right and then left.
    const int before = d.Slider(0);
    const bool back = before == 50;
    test::PressKey(d.sliders[0], back ? VK_LEFT : VK_RIGHT);
    if (!test::WaitUntil([&] { return d.Slider(0) != before; })) {
        return testing::AssertionFailure() << "the dialog handles no input";
    }
    test::PressKey(d.sliders[0], back ? VK_RIGHT : VK_LEFT);
    if (!test::WaitUntil([&] { return d.Slider(0) == before; })) {
        return testing::AssertionFailure() << "the slider did not come back";
    }
    return testing::AssertionSuccess();
}

// One starting state: the settings file written before the dialog opens, what every control must
// then show, and the bytes "OK" must write.
struct LoadCase {
    const char* what;
    std::optional<std::string> file;  // nullopt: no settings file
    int sliders[5];
    // Check states as CheckState reads them: 0 clear, 1 ticked, 2 greyed.
    int checks[6];
    size_t listEntries;
    // -1 means no entry is selected, and the combo text is then empty.
    int listIndex;
    const wchar_t* listText;
    std::string saved;  // what "OK" then writes
    const wchar_t* args = L"/c";
};

// What the dialog shows for a file, and what "OK" writes back unchanged.
TEST(DialogLoad, ShowsTheFileAndOkWritesItBack) {
    // Each value differs from kDesign. The sliders read fields 0, 4, 5, 8 and 10 (50, 360, 30, 10,
    // 5), the check boxes fields 6, 7, 9, 11, 15 and 16, and field 17 (4) selects "1600x1200".
    const std::string full = "50,12,34,56,360,30,1,0,10,1,5,0,200,100,50,1,1,4\r\n";
    const std::string greyed = "1,255,128,0,1,0,2,2,1,2,1,2,255,128,0,2,2,-1\r\n";
    const std::string chosen = "1,255,128,0,1,0,0,0,1,0,1,0,255,128,0,0,0,2\r\n";
    // In the 400 case, slider 0 shows 5 and "OK" keeps the first four values, 5,1,2,3. From the
    // fifth value on, the design values come back. In the 17-value case, only the list is filled.
    const LoadCase cases[] = {
        {"first run: no file",
         std::nullopt,
         {1, 1, 0, 1, 1},
         {0, 0, 0, 0, 0, 0},
         0,
         -1,
         L"",
         kDesign},
        {"/c:1234 opens the dialog",
         std::nullopt,
         {1, 1, 0, 1, 1},
         {0, 0, 0, 0, 0, 0},
         0,
         -1,
         L"",
         kDesign,
         L"/c:1234"},
        {"17 values: list filled, nothing else changed",
         "5,1,2,3,4,5,1,1,2,1,2,1,3,4,5,1,1\r\n",
         {1, 1, 0, 1, 1},
         {0, 0, 0, 0, 0, 0},
         5,
         -1,
         L"",
         kDesign},
        {"fifth value 400: the first two steps applied",
         "5,1,2,3,400,6,1,1,2,1,2,1,3,4,5,1,1,2\r\n",
         {5, 1, 0, 1, 1},
         {0, 0, 0, 0, 0, 0},
         5,
         -1,
         L"",
         "5,1,2,3,1,0,0,0,1,0,1,0,255,128,0,0,0,-1\r\n"},
        {"resolution index 2",
         chosen,
         {1, 1, 0, 1, 1},
         {0, 0, 0, 0, 0, 0},
         5,
         2,
         L"1024x768",
         chosen},
        {"check-box values of 2 open greyed and stay 2",
         greyed,
         {1, 1, 0, 1, 1},
         {2, 2, 2, 2, 2, 2},
         5,
         -1,
         L"",
         greyed},
        {"a file it wrote is rewritten byte for byte",
         full,
         {50, 360, 30, 10, 5},
         {1, 0, 1, 0, 1, 1},
         5,
         4,
         L"1600x1200",
         full},
    };
    // Each case gets its own folder, registered as the install directory, so no case sees
    // another's dovuvo.dat.
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir(L"dialog load");
        InstallDirScope install(dir.path());
        const std::wstring file = dir.file(L"dovuvo.dat");
        if (c.file) {
            ASSERT_TRUE(test::WriteFileBytes(file, *c.file));
        }

        Dialog d;
        ASSERT_TRUE(Open(d, c.args));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(d.Slider(i), c.sliders[i]) << "sldrate(" << i << ")";
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(test::CheckState(d.checks[i]), c.checks[i])
                << test::ToUtf8(kCheckCaptions[i]);
        }
        const std::vector<std::wstring> entries = test::ComboItems(d.combo);
        ASSERT_EQ(entries.size(), c.listEntries);
        // The entries are compared only when the list was filled; without a file it stays empty.
        if (!entries.empty()) {
            EXPECT_EQ(entries, (std::vector<std::wstring>{L"640x480", L"800x600", L"1024x768",
                                                          L"1280x1024", L"1600x1200"}));
        }
        EXPECT_EQ(test::ComboSelection(d.combo), c.listIndex);
        EXPECT_EQ(test::WindowText(d.combo), c.listText);
        // Loading never writes the file.
        EXPECT_EQ(test::ReadFileBytes(file), c.file);

        // The file is compared through Printable, so a wrong CR or LF shows in the failure
        // message.
        ASSERT_TRUE(PressOk(d));
        EXPECT_EQ(Printable(test::ReadFileBytes(file)), Printable(c.saved));
    }
}

// A change is made the way a user would make it. done() is polled because the control reaches its
// new state only after the program has handled the input.
struct ChangeCase {
    const char* what;
    std::function<void(Dialog&)> change;
    std::function<bool(Dialog&)> done;  // the change has reached the control
    int field;                          // the file field it lands in
    const char* value;
};

// A user's change of each control lands in its own field and nowhere else.
TEST(DialogSave, EachControlLandsInItsOwnField) {
    // Each slider starts at its design value. Three arrow keys take sldrate(1) from 1 to 4, and
    // one Page Down takes sldrate(3) from 1 to 4. The expected field numbers give the
    // control-to-field mapping used across this file.
    const ChangeCase cases[] = {
        {"sldrate(0) dragged", [](Dialog& d) { test::SetTrackbarPos(d.sliders[0], 7); },
         [](Dialog& d) { return d.Slider(0) == 7; }, 0, "7"},
        {"sldrate(1) by three arrow keys",
         [](Dialog& d) { test::MoveTrackbarByKeys(d.sliders[1], 3); },
         [](Dialog& d) { return d.Slider(1) == 4; }, 4, "4"},
        {"sldrate(2) dragged to its end", [](Dialog& d) { test::SetTrackbarPos(d.sliders[2], 30); },
         [](Dialog& d) { return d.Slider(2) == 30; }, 5, "30"},
        {"sldrate(3) by Page Down (a large step)",
         [](Dialog& d) { test::PressKey(d.sliders[3], VK_NEXT); },
         [](Dialog& d) { return d.Slider(3) == 4; }, 8, "4"},
        {"sldrate(4) dragged", [](Dialog& d) { test::SetTrackbarPos(d.sliders[4], 5); },
         [](Dialog& d) { return d.Slider(4) == 5; }, 10, "5"},
        {"Screen Shake ticked", [](Dialog& d) { test::Click(d.checks[0]); },
         [](Dialog& d) { return test::CheckState(d.checks[0]) == 1; }, 6, "1"},
        {"Sound ticked", [](Dialog& d) { test::Click(d.checks[1]); },
         [](Dialog& d) { return test::CheckState(d.checks[1]) == 1; }, 7, "1"},
        {"Constant Speed ticked", [](Dialog& d) { test::Click(d.checks[2]); },
         [](Dialog& d) { return test::CheckState(d.checks[2]) == 1; }, 9, "1"},
        {"Same Size ticked", [](Dialog& d) { test::Click(d.checks[3]); },
         [](Dialog& d) { return test::CheckState(d.checks[3]) == 1; }, 11, "1"},
        {"Random Colors ticked", [](Dialog& d) { test::Click(d.checks[4]); },
         [](Dialog& d) { return test::CheckState(d.checks[4]) == 1; }, 15, "1"},
        {"Force Different Resolution ticked", [](Dialog& d) { test::Click(d.checks[5]); },
         [](Dialog& d) { return test::CheckState(d.checks[5]) == 1; }, 16, "1"},
        {"1280x1024 chosen", [](Dialog& d) { test::SelectComboText(d.combo, L"1280x1024"); },
         [](Dialog& d) { return test::ComboSelection(d.combo) == 3; }, 17, "3"},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir(L"dialog change");
        InstallDirScope install(dir.path());
        const std::wstring file = dir.file(L"dovuvo.dat");
        ASSERT_TRUE(test::WriteFileBytes(file, kDesign));  // so the list is filled
        Dialog d;
        ASSERT_TRUE(Open(d));
        c.change(d);
        // Waiting here ensures the change is in the control before "OK" is clicked, so the save
        // cannot run ahead of it.
        ASSERT_TRUE(test::WaitUntil([&] { return c.done(d); }));
        ASSERT_TRUE(PressOk(d));
        EXPECT_EQ(Printable(test::ReadFileBytes(file)),
                  Printable(WithField(kDesign, c.field, c.value)));
    }
}

// A click ticks a clear box and clears a ticked or greyed one: greyed comes
// only from the file.
TEST(DialogSave, ClicksToggleBetweenClearAndTicked) {
    // Sound (field 7) is loaded as `loaded` and clicked `clicks` times. For example, "2" with two
    // clicks goes 2, then 0, then 1, and "0" with three clicks goes 1, 0, 1.
    struct Case {
        const char* loaded;
        int clicks;
        int shown;
    } cases[] = {{"0", 1, 1}, {"1", 1, 0}, {"2", 1, 0}, {"2", 2, 1}, {"0", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "Sound loaded as " << c.loaded << ", " << c.clicks << " clicks");
        test::TempDir dir(L"dialog toggle");
        InstallDirScope install(dir.path());
        const std::wstring file = dir.file(L"dovuvo.dat");
        ASSERT_TRUE(test::WriteFileBytes(file, WithField(kDesign, 7, c.loaded)));
        Dialog d;
        ASSERT_TRUE(Open(d));
        for (int i = 0; i < c.clicks; ++i) test::Click(d.checks[1]);
        // The clicks are handled only later, so Settle makes sure all of them are done before the
        // state is read.
        ASSERT_TRUE(Settle(d));
        EXPECT_EQ(test::CheckState(d.checks[1]), c.shown);
        ASSERT_TRUE(PressOk(d));
        EXPECT_EQ(Printable(test::ReadFileBytes(file)),
                  Printable(WithField(kDesign, 7, std::to_string(c.shown))));
    }
}

// "Cancel" and the close box end the program and never touch the file, even
// after changes.
TEST(DialogCancel, LeavesTheFileByteIdentical) {
    // Field 6 is 1 here, so the click on Screen Shake below clears it; that is the state the wait
    // looks for.
    const std::string original = "7,1,2,3,40,5,1,2,3,0,4,1,9,8,7,0,1,3\r\n";
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        test::TempDir dir(L"dialog cancel");
        InstallDirScope install(dir.path());
        const std::wstring file = dir.file(L"dovuvo.dat");
        ASSERT_TRUE(test::WriteFileBytes(file, original));
        Dialog d;
        ASSERT_TRUE(Open(d));
        test::SetTrackbarPos(d.sliders[0], 20);
        test::Click(d.checks[0]);
        test::SelectComboItem(d.combo, 0);
        ASSERT_TRUE(test::WaitUntil([&] { return test::CheckState(d.checks[0]) == 0; }));
        if (closeBox) {
            // A posted WM_CLOSE stands for the close box.
            PostMessageW(d.hwnd, WM_CLOSE, 0, 0);
        } else {
            test::Click(d.cancel);
        }
        ASSERT_TRUE(test::WaitExit(d.process));
        EXPECT_EQ(test::ExitCode(d.process), 0u);
        EXPECT_EQ(test::ReadFileBytes(file), original);
        // Only dovuvo.dat is left, so cancelling also created no other file in the folder.
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::wstring>{L"dovuvo.dat"});
    }
}

// Enter and Escape mean nothing to the dialog: neither button is its default
// or cancel button.
TEST(DialogKeys, EnterAndEscapeOnASliderCloseNothing) {
    test::TempDir dir(L"dialog keys");
    InstallDirScope install(dir.path());
    const std::wstring file = dir.file(L"dovuvo.dat");
    ASSERT_TRUE(test::WriteFileBytes(file, kDesign));
    Dialog d;
    ASSERT_TRUE(Open(d));
    // The keys go to a focused slider; if either button were the default or cancel button, Enter
    // or Escape would press it.
    ASSERT_TRUE(test::FocusControl(d.sliders[1]));
    for (UINT key : {VK_RETURN, VK_ESCAPE, VK_RETURN}) test::PressKey(d.sliders[1], key);
    test::PressKey(d.sliders[1], VK_RIGHT);
    // The Right key was posted after Enter and Escape. Once slider 1 has moved from 1 to 2, those
    // keys have been handled too.
    ASSERT_TRUE(test::WaitUntil([&] { return d.Slider(1) == 2; }));
    EXPECT_TRUE(test::IsRunning(d.process));
    EXPECT_TRUE(IsWindowVisible(d.hwnd));
    // Waits 200 ms for any message box to appear; none may show.
    EXPECT_EQ(test::WaitForMessageBox(d.process.pid(), 200), nullptr);
    EXPECT_EQ(test::ReadFileBytes(file), kDesign) << "nothing saved";
    ASSERT_TRUE(PressOk(d));
    // Slider 1 is stored in field 4, so the single step shows up there as 2.
    EXPECT_EQ(Printable(test::ReadFileBytes(file)), Printable(WithField(kDesign, 4, "2")));
}

// The swatches are disabled: clicking one shows no picker and changes nothing.
TEST(DialogSwatches, ClickOnADisabledSwatchDoesNothing) {
    // No settings file is written, so the dialog starts from the design values, and "OK" must then
    // write kDesign unchanged.
    test::TempDir dir(L"dialog swatch");
    InstallDirScope install(dir.path());
    const std::wstring file = dir.file(L"dovuvo.dat");
    Dialog d;
    ASSERT_TRUE(Open(d));
    // The window is brought to the foreground first so that the real mouse input reaches the
    // dialog's window.
    ASSERT_TRUE(test::BringToForeground(d.hwnd));
    for (HWND swatch : d.swatches) {
        EXPECT_FALSE(IsWindowEnabled(swatch));
        // A real click at its middle, and the messages a click would bring.
        const RECT r = test::ScreenRect(swatch);
        ASSERT_TRUE(test::MoveCursor((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        INPUT in[2]{};
        in[0].type = in[1].type = INPUT_MOUSE;
        in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        EXPECT_EQ(SendInput(2, in, sizeof(INPUT)), 2u);
        // The same click is also posted straight to the swatch, in case the real input was dropped
        // because the control is disabled.
        PostMessageW(swatch, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageW(swatch, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    // Settle waits until the posted clicks are handled, so a picker opened by them would already
    // be there.
    ASSERT_TRUE(Settle(d));
    // A colour picker would be a top-level "#32770" window of the program.
    EXPECT_EQ(test::FindTopLevelWindow(d.process.pid(), L"", L"#32770", true), nullptr)
        << "a colour picker opened";
    ASSERT_TRUE(PressOk(d));
    EXPECT_EQ(Printable(test::ReadFileBytes(file)), Printable(kDesign));
}

// The picker behind a swatch that would be enabled (the test enables it): the
// chosen colour lands in the swatch; a cancel gives the picker's current
// colour, black before any choice; one picker serves both swatches.
TEST(DialogSwatches, PickerGivesTheSwatchItsColour) {
    // Each step clicks one swatch and closes the picker it opens. The saved line shows the trail
    // colour in fields 1 to 3 and the comet colour in fields 12 to 14.
    enum Action { kChoose, kCancel };
    struct Step {
        int swatch;  // 0 Label6 (trail), 1 Label7 (comet)
        Action action;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::string saved;
    } cases[] = {
        {"a chosen colour", {{0, kChoose}}, "1,10,20,30,1,0,0,0,1,0,1,0,255,128,0,0,0,-1\r\n"},
        {"cancel before any choice gives black",
         {{1, kCancel}},
         "1,255,128,0,1,0,0,0,1,0,1,0,0,0,0,0,0,-1\r\n"},
        {"cancel after a choice gives the chosen colour",
         {{0, kChoose}, {1, kCancel}},
         "1,10,20,30,1,0,0,0,1,0,1,0,10,20,30,0,0,-1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir(L"dialog picker");
        InstallDirScope install(dir.path());
        const std::wstring file = dir.file(L"dovuvo.dat");
        Dialog d;
        ASSERT_TRUE(Open(d));
        for (const Step& step : c.steps) {
            HWND swatch = d.swatches[step.swatch];
            // Enabled here so that the posted clicks reach the swatch's handling.
            EnableWindow(swatch, TRUE);
            PostMessageW(swatch, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            PostMessageW(swatch, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
            HWND picker =
                test::WaitForWindow(d.process.pid(), L"", L"#32770", test::kDefaultTimeoutMs, true);
            ASSERT_NE(picker, nullptr) << "no colour picker";
            if (step.action == kChoose) {
                // The red, green and blue boxes of the picker (colordlg.h ids).
                const int ids[3] = {706, 707, 708};
                const wchar_t* values[3] = {L"10", L"20", L"30"};
                for (int i = 0; i < 3; ++i) {
                    HWND edit = GetDlgItem(picker, ids[i]);
                    ASSERT_NE(edit, nullptr);
                    DWORD_PTR r = 0;
                    // The timeout keeps a picker that stops answering from blocking the test.
                    SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(values[i]),
                                        SMTO_NORMAL, 5000, &r);
                }
                ASSERT_TRUE(test::PressButton(picker, L"OK"));
            } else {
                ASSERT_TRUE(test::PressButton(picker, L"Cancel"));
            }
            // The picker must be gone before the next step opens one or "OK" is pressed.
            ASSERT_TRUE(test::WaitUntil([&] { return !IsWindow(picker); }));
        }
        ASSERT_TRUE(PressOk(d));
        EXPECT_EQ(Printable(test::ReadFileBytes(file)), Printable(c.saved));
    }
}

// setUp returns the install directory to register, or nullopt for none (not installed). exitCode
// is both the process exit code and the number that follows "Error " in the message.
struct FailCase {
    const char* what;
    std::function<std::optional<std::wstring>(const test::TempDir&)> setUp;  // the install dir
    std::optional<std::string> before;  // the settings file before, if any
    DWORD exitCode;
    std::vector<std::wstring> mentions;  // texts the report must contain
};

// A save that cannot be made is reported, names what is involved, ends the
// program and loses nothing: no new folder, no stray file, the old file whole.
TEST(DialogSave, FailedSaveIsReportedAndLosesNothing) {
    const std::string old = "3,1,2,3,4,5,1,1,2,1,2,1,3,4,5,1,1,2\r\n";
    // A missing install folder gives error 76, a read-only file gives 70, and no install entry
    // gives 1001. Each case names the path or registry value involved.
    const FailCase cases[] = {
        {"install directory does not exist",
         [](const test::TempDir& dir) { return std::optional(dir.file(L"not there")); },
         std::nullopt,
         76,
         {L"not there\\dovuvo.dat"}},
        {"settings file is read-only",
         [](const test::TempDir& dir) { return std::optional(dir.path()); },
         old,
         70,
         {L"dovuvo.dat\"", L"read-only"}},
        {"not installed",
         [](const test::TempDir&) { return std::optional<std::wstring>(); },
         std::nullopt,
         1001,
         {L"HKEY_LOCAL_MACHINE\\Software\\kivocom", L"\"Install_Dir\"", L"not installed"}},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir(L"dialog fail");
        // The install directory is worked out first, because it has to be registered before the
        // program starts.
        const std::optional<std::wstring> installDir = c.setUp(dir);
        InstallDirScope install(installDir);
        const std::wstring file = dir.file(L"dovuvo.dat");
        if (c.before) {
            ASSERT_TRUE(test::WriteFileBytes(file, *c.before));
            // Made read-only only when a file is written; it is made writable again after the
            // checks.
            ASSERT_TRUE(test::SetReadOnly(file, true));
        }
        // Recorded so the test can check that the save left the root of C: as it was.
        const bool rootFileBefore = test::FileExists(L"C:\\dovuvo.dat");

        Dialog d;
        // The temp folder is also the working directory, so a file written relative to it would
        // show up in FilesIn below.
        ASSERT_TRUE(Open(d, L"/c", dir.path()));
        if (!installDir) {
            // Not installed: the design-time values and an empty list.
            for (int i = 0; i < 5; ++i) EXPECT_EQ(d.Slider(i), i == 2 ? 0 : 1);
            EXPECT_TRUE(test::ComboItems(d.combo).empty());
        }
        // A plain click rather than PressOk, because the program shows its message box before it
        // ends.
        test::Click(d.ok);
        HWND box = test::WaitForMessageBox(d.process.pid());
        ASSERT_NE(box, nullptr);
        const std::wstring text = test::MessageBoxText(box);
        EXPECT_EQ(test::WindowText(box), L"Kivo Duvizu2");
        // For example, the missing folder must produce "Error 76" in the text.
        EXPECT_NE(text.find(L"Error " + std::to_wstring(c.exitCode)), std::wstring::npos)
            << test::ToUtf8(text);
        for (const std::wstring& m : c.mentions) {
            EXPECT_NE(text.find(m), std::wstring::npos)
                << test::ToUtf8(m) << " in " << test::ToUtf8(text);
        }
        if (installDir) {
            EXPECT_NE(text.find(*installDir), std::wstring::npos) << "names the path";
        }
        ASSERT_TRUE(test::PressButton(box, L"OK"));
        ASSERT_TRUE(test::WaitExit(d.process));
        EXPECT_EQ(test::ExitCode(d.process), c.exitCode);

        // The save must not have created the missing folder.
        EXPECT_FALSE(test::DirExists(dir.file(L"not there")));
        EXPECT_EQ(test::FileExists(L"C:\\dovuvo.dat"), rootFileBefore);
        EXPECT_EQ(test::ReadFileBytes(file), c.before);
        const std::vector<std::wstring> left = FilesIn(dir.path());
        // One file (the untouched old one) when a file existed, otherwise none.
        EXPECT_EQ(left.size(), c.before ? 1u : 0u) << "stray files";
        if (c.before) test::SetReadOnly(file, false);
    }
}

}  // namespace
}  // namespace kivo

// Checks the Wine test library against its fixture programs, so that a failing test of
// our programs points at the program and not at the harness.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "testlib.h"
// After <windows.h>, which testlib.h brings.
#include <commctrl.h>

namespace kivo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The size check comes first so that s.size() - tail.size() cannot wrap around as an unsigned
// value when tail is longer. Only the last tail.size() characters of s are then compared; for
// example, L"C:\\p\\bin" against L"\\bin" compares its last 4 characters.
bool EndsWith(const std::wstring& s, const std::wstring& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// ---------------------------------------------------------------------------------------------
// Paths and files

TEST(PathsTest, ProductAndFixtureFoldersAreWhereTheBuildPutsThem) {
    EXPECT_TRUE(EndsWith(ProductDir(), L"\\bin")) << ProductDir();
    // Plain string equality holds only if both folders come back in the same normalised form,
    // because a ".." segment would make the same folder compare unequal.
    EXPECT_EQ(ParentDir(ProductDir()), ParentDir(TestExeDir())) << "normalised, no '..'";
    EXPECT_TRUE(FileExists(FixturePath(kFakeRenderer)));
    EXPECT_TRUE(FileExists(ScrPath())) << ScrPath();
}

TEST(TempDirTest, IsFreshKeepsSpacesAndGoesWithReadOnlyContents) {
    std::wstring kept;
    {
        // The two TempDirs share a prefix, yet each must get its own path that contains the
        // prefix, space included, followed by a hyphen.
        TempDir a(L"with spaces");
        TempDir b(L"with spaces");
        ASSERT_FALSE(a.path().empty());
        EXPECT_NE(a.path(), b.path());
        EXPECT_THAT(a.path(), HasSubstr(L"\\with spaces-"));
        EXPECT_TRUE(DirExists(a.path()));
        ASSERT_TRUE(MakeDirs(a.file(L"x\\y z")));
        ASSERT_TRUE(WriteFileBytes(a.file(L"x\\y z\\locked.txt"), "data"));
        // A read-only file deep inside the tree must not stop the TempDir's destructor from
        // removing the whole tree, which the check after the block confirms.
        ASSERT_TRUE(SetReadOnly(a.file(L"x\\y z\\locked.txt"), true));
        // The path is copied out before the TempDir is destroyed so that the folder's absence can
        // still be checked afterwards.
        kept = a.path();
    }
    EXPECT_FALSE(DirExists(kept));
}

TEST(FilesTest, BytesRoundTripAndFailuresLeaveNothingBehind) {
    TempDir dir(L"files");
    // The explicit length of 7 keeps the embedded NUL, and with it the CR LF and the 0xff byte;
    // the const char* constructor would have stopped at the NUL and produced "a".
    const std::string bytes("a\0b\r\nc\xff", 7);
    ASSERT_TRUE(WriteFileBytes(dir.file(L"f.bin"), bytes));
    EXPECT_EQ(ReadFileBytes(dir.file(L"f.bin")), bytes);
    // An empty file reads back as an empty string rather than nullopt, which keeps it distinct
    // from the missing file below.
    ASSERT_TRUE(WriteFileBytes(dir.file(L"empty"), ""));
    EXPECT_EQ(ReadFileBytes(dir.file(L"empty")), "");

    EXPECT_EQ(ReadFileBytes(dir.file(L"missing")), std::nullopt);
    // A write into a folder that does not exist must fail without creating anything along the way.
    EXPECT_FALSE(WriteFileBytes(dir.file(L"no\\such\\dir.txt"), "x"));
    EXPECT_FALSE(FileExists(dir.file(L"no\\such\\dir.txt")));

    {
        // While the lock is held, writing fails and reading also fails, giving nullopt rather than
        // partial data.
        FileLock lock(dir.file(L"f.bin"));
        ASSERT_TRUE(lock.locked());
        EXPECT_FALSE(WriteFileBytes(dir.file(L"f.bin"), "replaced"));
        EXPECT_EQ(ReadFileBytes(dir.file(L"f.bin")), std::nullopt);
    }
    EXPECT_EQ(ReadFileBytes(dir.file(L"f.bin")), bytes) << "a failed write keeps the file";
    EXPECT_TRUE(WriteFileBytes(dir.file(L"f.bin"), "replaced"));
    {
        // Locking a name that does not exist yet creates the file, and it is left empty, as the
        // read after the block shows.
        FileLock lock(dir.file(L"new.txt"));
        EXPECT_FALSE(WriteFileBytes(dir.file(L"new.txt"), "x"));
    }
    EXPECT_EQ(ReadFileBytes(dir.file(L"new.txt")), "") << "the lock made it, empty";

    // The read-only attribute is checked through the raw attribute bits, so SetReadOnly is
    // verified by the platform call and not by the helper itself.
    ASSERT_TRUE(SetReadOnly(dir.file(L"f.bin"), true));
    EXPECT_TRUE(GetFileAttributesW(dir.file(L"f.bin").c_str()) & FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetReadOnly(dir.file(L"f.bin"), false));
    EXPECT_FALSE(GetFileAttributesW(dir.file(L"f.bin").c_str()) & FILE_ATTRIBUTE_READONLY);
}

// ---------------------------------------------------------------------------------------------
// Registry

struct PriorState {
    // Suffix that the instantiation's name generator gives each case.
    const char* name;
    // Whether the product key exists before the scope runs; every row that carries a value also
    // sets this to true.
    bool keyExists;
    // The install-dir value, with its type and raw bytes, that is present before the scope, or
    // nullopt when there is none.
    std::optional<RegValue> value;
};

class InstallDirScopeTest : public ::testing::TestWithParam<PriorState> {
protected:
    // Each case starts with the product key removed, and the ASSERT stops the case if the removal
    // fails so that a leftover key cannot skew it.
    void SetUp() override { ASSERT_TRUE(DeleteRegTree(HKEY_LOCAL_MACHINE, kProductKey)); }
    void TearDown() override { DeleteRegTree(HKEY_LOCAL_MACHINE, kProductKey); }

    // Writes the parameter's prior state. A key without the install-dir value is made by writing
    // an unrelated DWORD named "Other", because setting a value is how this helper set creates a
    // key.
    void Arrange() {
        const PriorState& prior = GetParam();
        if (prior.value) {
            ASSERT_TRUE(SetRegValue(HKEY_LOCAL_MACHINE, kProductKey, kInstallDirValue,
                                    prior.value->type, prior.value->bytes));
        } else if (prior.keyExists) {
            ASSERT_TRUE(SetRegDword(HKEY_LOCAL_MACHINE, kProductKey, L"Other", 1));
        }
    }

    // The restore must reproduce the key's existence and the value's presence, type and exact
    // bytes, not just text that reads the same.
    void ExpectRestored() {
        const PriorState& prior = GetParam();
        EXPECT_EQ(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey), prior.keyExists);
        std::optional<RegValue> now =
            GetRegValue(HKEY_LOCAL_MACHINE, kProductKey, kInstallDirValue);
        // This is an ASSERT so that prior.value is never dereferenced when it is empty.
        ASSERT_EQ(now.has_value(), prior.value.has_value());
        if (now) {
            EXPECT_EQ(now->type, prior.value->type);
            EXPECT_EQ(now->bytes, prior.value->bytes);
        }
    }
};

TEST_P(InstallDirScopeTest, SetsTheValueAndPutsBackWhatWasThere) {
    Arrange();
    {
        // Inside the scope the value must be a REG_SZ with the given path. After the scope,
        // ExpectRestored demands the prior state, which in the NoKey case means the key must be
        // gone again.
        InstallDirScope scope(L"C:\\Program Files\\Kivo Duvizu2");
        EXPECT_EQ(GetRegString(HKEY_LOCAL_MACHINE, kProductKey, kInstallDirValue),
                  L"C:\\Program Files\\Kivo Duvizu2");
        EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kProductKey, kInstallDirValue)->type, REG_SZ);
    }
    ExpectRestored();
}

TEST_P(InstallDirScopeTest, DeletesTheValueAndPutsBackWhatWasThere) {
    Arrange();
    {
        // nullopt makes the scope delete the value while it lives, and leaving the scope must then
        // bring back whatever the row had.
        InstallDirScope scope(std::nullopt);
        EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kProductKey, kInstallDirValue), std::nullopt);
    }
    ExpectRestored();
}

// The lambda names each case after PriorState::name, which gives names such as
// Priors/InstallDirScopeTest.SetsTheValueAndPutsBackWhatWasThere/UnterminatedString. The wstring
// built with length 4 keeps its embedded NULs, so the multi-string bytes include them.
INSTANTIATE_TEST_SUITE_P(
    Priors, InstallDirScopeTest,
    ::testing::Values(
        PriorState{"NoKey", false, std::nullopt}, PriorState{"KeyWithoutValue", true, std::nullopt},
        PriorState{"String", true, RegValue{REG_SZ, WideBytes(L"C:\\old")}},
        // Raw bytes with no terminating NUL must come back unchanged too.
        PriorState{"UnterminatedString", true, RegValue{REG_SZ, std::string("C\0:\0", 4)}},
        PriorState{"Expandable", true, RegValue{REG_EXPAND_SZ, WideBytes(L"%TEMP%\\kivo")}},
        PriorState{"MultiString", true,
                   RegValue{REG_MULTI_SZ, WideBytes(std::wstring(L"a\0b\0", 4))}},
        PriorState{"Dword", true, RegValue{REG_DWORD, std::string("\x2a\0\0\0", 4)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegistryTest, StringReadsDropTerminatorsAndRefuseOtherTypes) {
    const wchar_t* key = L"Software\\kivo-testlib";
    // HKEY_CURRENT_USER is used here, and the tree is cleared first so that earlier runs leave no
    // values behind.
    ASSERT_TRUE(DeleteRegTree(HKEY_CURRENT_USER, key));
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, key, L"s", L"C:\\a b"));
    ASSERT_TRUE(SetRegDword(HKEY_CURRENT_USER, key, L"d", 7));
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, key, L"s"), L"C:\\a b");
    // The raw bytes stored for the string must equal WideBytes of the same text.
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, key, L"s")->bytes, WideBytes(L"C:\\a b"));
    // A REG_DWORD value read as a string yields nullopt, the same result as a missing value.
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, key, L"d"), std::nullopt);
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, key, L"missing"), std::nullopt);
    EXPECT_TRUE(DeleteRegValue(HKEY_CURRENT_USER, key, L"s"));
    // A second delete of a value that is already gone still reports success.
    EXPECT_TRUE(DeleteRegValue(HKEY_CURRENT_USER, key, L"s")) << "already gone is fine";
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, key, L"s"), std::nullopt);
    EXPECT_TRUE(DeleteRegTree(HKEY_CURRENT_USER, key));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key));
}

// ---------------------------------------------------------------------------------------------
// Processes, with the stand-in renderer

struct Behaviour {
    const char* name;
    // Contents written to renderer-behaviour.txt; nullopt means no file is written at all.
    std::optional<std::string> file;  // renderer-behaviour.txt, if any
    // Whether the renderer is expected to end on its own; otherwise the test kills it.
    bool exits;
    DWORD exitCode;
    // Lower bound, in milliseconds, on the time between taking the start tick and the exit.
    DWORD minRunMs;
    // Whether a second log record is expected, with an error that names the behaviour file.
    bool logsError;
};

class FakeRendererTest : public ::testing::TestWithParam<Behaviour> {};

TEST_P(FakeRendererTest, LogsItsStartAndBehavesAsTold) {
    const Behaviour& b = GetParam();
    // Declared first, so by C++ rules it is destroyed after both TempDirs.
    KillOnExit cleanup(kRendererExe);
    TempDir install(L"install dir");
    TempDir cwd(L"work dir");
    // The install folder name contains a space, so the log checks below also cover paths with
    // spaces; an empty result means the install failed.
    const std::wstring exe = InstallFakeRenderer(install.path());
    ASSERT_FALSE(exe.empty());
    if (b.file) {
        ASSERT_TRUE(WriteFileBytes(install.file(L"renderer-behaviour.txt"), *b.file));
    }

    // The tick is taken before Start so that both the log's tick and the elapsed-time bound are
    // measured from a point no later than the launch.
    const ULONGLONG started = GetTickCount64();
    // The quoted argument must reach the renderer unchanged: its logged command line must be the
    // quoted exe followed by exactly this text.
    Process p = Start(exe, L"/x \"a b\"", cwd.path());
    ASSERT_TRUE(p) << "CreateProcess error " << p.startError();

    std::vector<RendererStart> log;
    // The wait polls until the log holds exactly 1 record, or 2 when an error is expected. If
    // extra records appear, the equality is never met and the wait fails.
    ASSERT_TRUE(WaitUntil([&] {
        log = ReadRendererLog(install.path());
        return log.size() == (b.logsError ? 2u : 1u);
    }));
    EXPECT_EQ(log[0].pid, p.pid());
    EXPECT_EQ(log[0].exe, exe);
    EXPECT_EQ(log[0].cwd, cwd.path());
    EXPECT_EQ(log[0].commandLine, L"\"" + exe + L"\" /x \"a b\"");
    EXPECT_GE(log[0].tick, started);
    if (b.logsError) {
        EXPECT_EQ(log[1].pid, p.pid());
        EXPECT_THAT(log[1].error, HasSubstr(L"renderer-behaviour.txt"));
    }

    if (b.exits) {
        ASSERT_TRUE(WaitExit(p));
        EXPECT_EQ(ExitCode(p), b.exitCode);
        // For example, the AfterDelay row writes "300 9\r\n", so the process must exit with code 9
        // no sooner than 300 ms after the start tick.
        EXPECT_GE(GetTickCount64() - started, b.minRunMs);
        EXPECT_FALSE(IsRunning(p));
    } else {
        // A 1000 ms wait is expected to time out, because these rows keep running until they are
        // terminated.
        EXPECT_FALSE(WaitExit(p, 1000));
        EXPECT_TRUE(IsRunning(p));
        EXPECT_EQ(ExitCode(p), STILL_ACTIVE);
        // The process is looked up by a literal name written with an upper-case extension, and the
        // search must still find its pid.
        EXPECT_THAT(FindProcesses(L"kivocom.EXE"), ::testing::Contains(p.pid()));
        // Exactly one matching process is expected to be killed.
        EXPECT_EQ(KillProcesses(kRendererExe), 1);
        ASSERT_TRUE(WaitExit(p));
        EXPECT_TRUE(FindProcesses(kRendererExe).empty());
    }
}

// As these rows expect, the behaviour text gives a delay and an exit code: "-1 0" never exits, "0
// 5" exits at once with 5, and 3221225477 is the decimal form of 0xC0000005. Text that does not
// parse, including a trailing extra word, is logged as an error and ends with 98.
INSTANTIATE_TEST_SUITE_P(
    Behaviours, FakeRendererTest,
    ::testing::Values(Behaviour{"NoFile", std::nullopt, false, 0, 0, false},
                      Behaviour{"UntilTerminated", "-1 0", false, 0, 0, false},
                      Behaviour{"AtOnce", "0 5", true, 5, 0, false},
                      Behaviour{"AfterDelay", "300 9\r\n", true, 9, 300, false},
                      Behaviour{"LargeExitCode", "0 3221225477", true, 0xC0000005, 0, false},
                      Behaviour{"Garbage", "soon", true, 98, 0, true},
                      Behaviour{"TrailingWord", "0 5 x", true, 98, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessTest, OwnedProcessEndsWithItsObjectAttachedOneDoesNot) {
    KillOnExit cleanup(kRendererExe);
    TempDir install(L"owned");
    const std::wstring exe = InstallFakeRenderer(install.path());
    ASSERT_FALSE(exe.empty());

    DWORD owned = 0;
    {
        Process p = Start(exe);
        ASSERT_TRUE(p);
        owned = p.pid();
        // The move leaves p empty, so p tests false, while moved carries the same pid.
        Process moved = std::move(p);
        EXPECT_FALSE(p);
        EXPECT_EQ(moved.pid(), owned);
        // The renderer must be seen running before the owning object leaves scope, so that its
        // later disappearance can be credited to the destructor.
        ASSERT_EQ(WaitForProcessStart(kRendererExe), owned);
    }
    // After moved is destroyed, no renderer may remain, which means an owning Process ends its
    // process when it is destroyed.
    EXPECT_TRUE(WaitUntil([&] { return FindProcesses(kRendererExe).empty(); }));

    Process other = Start(exe);
    ASSERT_TRUE(other);
    // After Detach, and after a temporary Attach object is created and destroyed, the process must
    // still be running.
    other.Detach();
    { Process attached = Attach(other.pid()); }
    EXPECT_TRUE(IsRunning(other));
    // Ending the process with code 4 must be visible through the detached object's ExitCode.
    EXPECT_TRUE(TerminateProcessById(other.pid(), 4));
    EXPECT_EQ(ExitCode(other), 4u);
}

TEST(ProcessTest, StartOfAMissingProgramFailsWithItsError) {
    // Start on a path that does not exist returns an empty Process that keeps the CreateProcess
    // error code.
    Process p = Start(L"C:\\kivo-tests\\no such program.exe");
    EXPECT_FALSE(p);
    EXPECT_EQ(p.startError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A Process that never started reports neither an exit nor a running state, and the 0 ms
    // timeout keeps this check from waiting.
    EXPECT_FALSE(WaitExit(p, 0));
    EXPECT_FALSE(IsRunning(p));
}

// ---------------------------------------------------------------------------------------------
// Controls of a form in another process

class ControlFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test gets a fresh form process, so each one starts from the form's initial control
        // values.
        proc_ = Start(FixturePath(L"control_form.exe"));
        ASSERT_TRUE(proc_) << proc_.startError();
        form_ = WaitForWindow(proc_.pid(), L"Control form", L"KivoTestControlForm",
                              kDefaultTimeoutMs, true);
        ASSERT_NE(form_, nullptr);
    }

    HWND Item(int id) const { return GetDlgItem(form_, id); }
    // The form appends one "kind:args;" entry per event to the hidden static with id 199, as the
    // expected strings below show.
    std::wstring Events() const { return WindowText(Item(199)); }
    // Waits until the form has logged `count` events in all.
    bool WaitEvents(UINT_PTR count) const {
        return WaitUntil([&] {
            // The event count is stored as a window property that holds an integer in pointer
            // form. The >= test means the wait still passes if more events than asked for arrive.
            return reinterpret_cast<UINT_PTR>(GetWindowProp(form_, L"KivoEvents")) >= count;
        });
    }

    // Default-constructed and then replaced by the Process that SetUp starts.
    Process proc_;
    HWND form_ = nullptr;
};

TEST_F(ControlFormTest, ListsControlsInTabOrderWithTheirRectangles) {
    struct Expected {
        int id;
        const wchar_t* cls;
        const wchar_t* text;
        RECT rect;
        bool enabled, visible;
    };
    // Rows are in tab order. A bottom of 0 marks the drop-down, whose height is not checked.
    const Expected want[] = {
        {100, L"Static", L"Comet &count:", {10, 10, 130, 30}, true, true},
        {101, L"Button", L"&Sound", {10, 40, 130, 60}, true, true},
        {102, TRACKBAR_CLASSW, L"", {10, 70, 210, 100}, true, true},
        {103, L"ComboBox", L"Green", {10, 110, 160, 0}, true, true},
        {1, L"Button", L"OK", {10, 180, 85, 205}, true, true},
        {104, L"Button", L"Apply", {100, 180, 175, 205}, false, true},
        {199, L"Static", L"", {10, 215, 310, 235}, true, false},
    };
    std::vector<ControlInfo> got = ListControls(form_);
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].hwnd, Item(want[i].id));
        EXPECT_EQ(got[i].parent, form_);
        // lstrcmpiW ignores case, so a class name returned with a different case still matches.
        EXPECT_TRUE(lstrcmpiW(got[i].className.c_str(), want[i].cls) == 0) << got[i].className;
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].rect.left, want[i].rect.left);
        EXPECT_EQ(got[i].rect.top, want[i].rect.top);
        EXPECT_EQ(got[i].rect.right, want[i].rect.right);
        // A drop-down list's height is that of its closed edit field.
        if (want[i].rect.bottom) {
            EXPECT_EQ(got[i].rect.bottom, want[i].rect.bottom);
        }
        EXPECT_EQ(got[i].enabled, want[i].enabled);
        EXPECT_EQ(got[i].visible, want[i].visible);
        EXPECT_EQ((got[i].style & WS_CHILD) != 0, true);
    }
    // Matching ignores case in the class name and ignores '&' in the text, so both "Sound" and
    // "&Sound" find 101, while the same text with the Static class finds nothing.
    EXPECT_EQ(FindControl(form_, L"button", L"Sound"), Item(101)) << "mnemonic and case aside";
    EXPECT_EQ(FindControl(form_, L"Button", L"&Sound"), Item(101));
    EXPECT_EQ(FindControl(form_, L"Static", L"Sound"), nullptr);
    EXPECT_EQ(FindControl(form_, L"Button", L"Cancel"), nullptr);
    // The three buttons are 101, 1 and the disabled 104, so disabled controls are counted too.
    EXPECT_EQ(ControlsOfClass(form_, L"Button").size(), 3u);
}

TEST_F(ControlFormTest, ClickTogglesACheckBoxAndTellsTheForm) {
    EXPECT_EQ(CheckState(Item(101)), BST_UNCHECKED);
    // Click does not wait for the form to handle the click, so the state is read only after the
    // event count reaches 1.
    Click(Item(101));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(CheckState(Item(101)), BST_CHECKED);
    EXPECT_TRUE(ClickAndWait(Item(101)));
    EXPECT_EQ(CheckState(Item(101)), BST_UNCHECKED) << "sent: handled before it returns";
    EXPECT_EQ(Events(), L"click:101:1;click:101:0;");
}

TEST_F(ControlFormTest, ReadsAndMovesATrackbarLikeAUser) {
    HWND rate = Item(102);
    TrackbarInfo t = ReadTrackbar(rate);
    EXPECT_EQ(t.pos, 10);
    EXPECT_EQ(t.min, 0);
    EXPECT_EQ(t.max, 20);
    EXPECT_EQ(t.lineSize, 2);
    EXPECT_EQ(t.pageSize, 4);
    EXPECT_EQ(t.numTics, 5) << "0, 5, 10, 15, 20";
    EXPECT_EQ(t.tickSpacing, 5);
    EXPECT_FALSE(t.vertical);

    // Each programmatic move logs two scroll events that carry the new position: 2 moves give 4
    // entries.
    SetTrackbarPos(rate, 17);
    EXPECT_EQ(ReadTrackbar(rate).pos, 17);
    // 99 is above the maximum of 20, so the position stays at 20.
    SetTrackbarPos(rate, 99);
    EXPECT_EQ(ReadTrackbar(rate).pos, 20) << "clamped to the range";
    EXPECT_EQ(Events(), L"scroll:4:17;scroll:8:17;scroll:4:20;scroll:8:20;");

    // -2 presses the decrease key twice; with a line size of 2 that goes 20 to 18 to 16. Each
    // press logs two events, so 4 earlier events plus 4 new ones gives the count of 8.
    MoveTrackbarByKeys(rate, -2);
    ASSERT_TRUE(WaitEvents(8));
    EXPECT_EQ(ReadTrackbar(rate).pos, 16);
    EXPECT_EQ(Events(),
              L"scroll:4:17;scroll:8:17;scroll:4:20;scroll:8:20;"
              L"scroll:0:18;scroll:8:18;scroll:0:16;scroll:8:16;");
}

TEST_F(ControlFormTest, SelectsComboItemsLikeAUser) {
    HWND colour = Item(103);
    EXPECT_THAT(ComboItems(colour), ElementsAre(L"Red", L"Green", L"Blue"));
    EXPECT_EQ(ComboSelection(colour), 1);
    EXPECT_TRUE(SelectComboText(colour, L"Blue"));
    EXPECT_EQ(ComboSelection(colour), 2);
    EXPECT_TRUE(SelectComboItem(colour, 0));
    // Index 7 is out of range for the 3 items and "Mauve" is not in the list; neither call logs an
    // event, which is why the log holds only two selections.
    EXPECT_FALSE(SelectComboItem(colour, 7));
    EXPECT_FALSE(SelectComboText(colour, L"Mauve"));
    EXPECT_EQ(ComboSelection(colour), 0) << "a failed selection changes nothing";
    EXPECT_EQ(WindowText(colour), L"Red");
    EXPECT_EQ(Events(), L"sel:2;sel:0;");
}

TEST_F(ControlFormTest, KeysReachTheFocusedControl) {
    // Key input goes to the foreground window's focused control, so both steps must succeed first.
    // VK_RIGHT then moves the trackbar one line step of 2, from the fresh 10 to 12, and logs two
    // events.
    ASSERT_TRUE(BringToForeground(form_));
    ASSERT_TRUE(FocusControl(Item(102)));
    ASSERT_TRUE(SendKeyInput(VK_RIGHT));
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ(ReadTrackbar(Item(102)).pos, 12);
}

TEST_F(ControlFormTest, APostedClickThatEndsTheProgramDoesNotHoldUsUp) {
    // The click on OK ends the form with exit code 7, and the test checks that the click returns
    // in time for that exit to be awaited.
    Click(Item(IDOK));
    ASSERT_TRUE(WaitExit(proc_));
    EXPECT_EQ(ExitCode(proc_), 7u);
}

// ---------------------------------------------------------------------------------------------
// Message boxes

struct BoxCase {
    UINT type;
    const wchar_t* press;
    int result;
};

class MessageBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxTest, IsFoundReadAndAnswered) {
    // -1 is a sentinel, since MessageBoxW returns 0 or a positive button id.
    std::atomic<int> result{-1};
    std::atomic<DWORD> showerThread{0};
    // MessageBoxW blocks until it is answered, so it runs on its own thread while this thread
    // finds the box by the current process id.
    std::thread shower([&] {
        showerThread = GetCurrentThreadId();
        result =
            MessageBoxW(nullptr, L"Disk full.\nNothing was saved.", L"Kivo test", GetParam().type);
    });
    HWND box = WaitForMessageBox(GetCurrentProcessId());
    EXPECT_NE(box, nullptr);
    if (box) {
        EXPECT_EQ(MessageBoxText(box), L"Disk full.\nNothing was saved.");
        EXPECT_EQ(WindowText(box), L"Kivo test");
        // None of the three box types has an Abort button, so pressing it must fail.
        EXPECT_FALSE(PressButton(box, L"Abort"));
        // The press names can include a mnemonic, as in "&Yes".
        EXPECT_TRUE(PressButton(box, GetParam().press));
        EXPECT_TRUE(WaitUntil([&] { return result != -1; }));
    } else {
        // Ends the box's modal loop, so the thread can be joined.
        WaitUntil([&] { return showerThread != 0; });
        PostThreadMessageW(showerThread, WM_QUIT, 0, 0);
    }
    shower.join();
    EXPECT_EQ(result, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Buttons, MessageBoxTest,
                         ::testing::Values(BoxCase{MB_OK | MB_ICONERROR, L"OK", IDOK},
                                           BoxCase{MB_OKCANCEL, L"Cancel", IDCANCEL},
                                           BoxCase{MB_YESNO, L"&Yes", IDYES}));

// ---------------------------------------------------------------------------------------------
// The host pane, screen captures and the cursor

TEST(HostPaneTest, PublishesAPaneOfTheAskedSizeAndDestroysItOnRequest) {
    TempDir dir(L"host");
    const std::wstring file = dir.file(L"pane.txt");
    // The file path is quoted so that a path with spaces stays one argument.
    Process host = Start(FixturePath(kHostPane), L"160 130 \"" + file + L"\"");
    ASSERT_TRUE(host);
    std::optional<std::string> text;
    // The host writes the pane's handle as decimal text to the file, and the file is polled until
    // it can be read.
    ASSERT_TRUE(WaitUntil([&] { return (text = ReadFileBytes(file)).has_value(); }));
    HWND pane = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoull(*text)));
    ASSERT_TRUE(IsWindow(pane));
    EXPECT_EQ(ClassName(pane), kHostPaneClass);
    EXPECT_EQ(WindowPid(pane), host.pid());
    EXPECT_EQ(ClientSize(pane).cx, 160);
    EXPECT_EQ(ClientSize(pane).cy, 130);
    // The frame is found by class alone, with an empty title. The pane's root ancestor must be
    // this frame, and the frame's property must point back to the pane.
    HWND frame = WaitForWindow(host.pid(), L"", kHostFrameClass);
    EXPECT_EQ(GetAncestor(pane, GA_ROOT), frame);
    EXPECT_EQ(GetWindowProp(frame, L"KivoPane"), pane);

    // What the screen shows of the pane is its solid colour, once it has been painted.
    const RECT r = ScreenRect(pane);
    // The capture is retried until the pane has been painted: all 160 × 130 pixels must equal the
    // one packed value.
    EXPECT_TRUE(WaitUntil([&] {
        ScreenImage img = CaptureScreen(r);
        return img.width == 160 && img.height == 130 &&
               std::all_of(img.pixels.begin(), img.pixels.end(),
                           [](uint32_t p) { return p == 0x2080C0; });
    }));
    ASSERT_TRUE(SaveScreenshotBmp(pane, dir.file(L"pane.bmp")));
    std::optional<std::string> bmp = ReadFileBytes(dir.file(L"pane.bmp"));
    ASSERT_TRUE(bmp);
    const uint32_t stride = 160 * 3;  // already a multiple of 4
    // The file is a 54-byte header (14 file bytes plus 40 info bytes) followed by 130 rows of 480
    // bytes, which gives 54 + 62400 = 62454.
    ASSERT_EQ(bmp->size(), 54 + stride * 130);
    auto u32 = [&](size_t at) { return *reinterpret_cast<const uint32_t*>(bmp->data() + at); };
    auto u16 = [&](size_t at) { return *reinterpret_cast<const uint16_t*>(bmp->data() + at); };
    // In the BMP layout, offset 2 holds the file size, 10 the pixel data offset, 18 and 22 the
    // width and height, and 28 the bits per pixel.
    EXPECT_EQ(bmp->substr(0, 2), "BM");
    EXPECT_EQ(u32(2), bmp->size());
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(18), 160u);
    EXPECT_EQ(u32(22), 130u);
    EXPECT_EQ(u16(28), 24u);
    EXPECT_EQ(bmp->substr(54, 3), "\xC0\x80\x20") << "blue, green, red";

    // The custom message destroys only the pane, so the host keeps running until WM_CLOSE, and
    // then it exits with 0.
    PostMessageW(frame, kHostDestroyPane, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(pane); }));
    EXPECT_EQ(GetWindowProp(frame, L"KivoPane"), nullptr);
    EXPECT_TRUE(IsRunning(host));
    PostMessageW(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitExit(host));
    EXPECT_EQ(ExitCode(host), 0u);
}

TEST(HostPaneTest, RefusesBadArgumentsWithoutAWindow) {
    for (const wchar_t* args :
         {L"", L"160", L"0 130", L"160 x", L"-5 10", L"1 2 3 4", L"/embed", L"/embed 160",
          L"/embed 0 130", L"/embed 160 130 pane.txt", L"/Embed 160 130"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(args)));
        Process host = Start(FixturePath(kHostPane), args);
        ASSERT_TRUE(host);
        ASSERT_TRUE(WaitExit(host));
        EXPECT_EQ(ExitCode(host), 2u);
        EXPECT_TRUE(TopLevelWindows(host.pid()).empty());
    }
}

// Three 3-byte pixels make 9 bytes, padded to 12, so the file is 54 + 2 × 12 = 78 bytes. The
// bottom row comes first, and each pixel is stored low byte first: 0x0A0B0C becomes 0C 0B 0A.
TEST(ScreenTest, BmpRowsArePaddedAndBottomUp) {
    ScreenImage img{3, 2, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112}};
    const std::string bmp = EncodeBmp24(img);
    ASSERT_EQ(bmp.size(), 54u + 2 * 12);
    EXPECT_EQ(bmp.substr(54, 12), std::string("\x0C\x0B\x0A\x0F\x0E\x0D\x12\x11\x10\0\0\0", 12));
    EXPECT_EQ(bmp.substr(66, 12), std::string("\x03\x02\x01\x06\x05\x04\x09\x08\x07\0\0\0", 12));
}

TEST(CursorTest, MovesAndReportsTheCursor) {
    const SIZE screen = ScreenSize();
    // The last point is the bottom-right pixel, one less than the screen size in each direction.
    for (POINT p : {POINT{123, 45}, POINT{0, 0}, POINT{screen.cx - 1, screen.cy - 1}}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        ASSERT_TRUE(MoveCursor(p.x, p.y));
        EXPECT_EQ(CursorPos().x, p.x);
        EXPECT_EQ(CursorPos().y, p.y);
    }
}

}  // namespace
}  // namespace kivo::test

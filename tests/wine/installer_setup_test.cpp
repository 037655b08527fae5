// "Kivo Duvizu2 Setup.exe" and its uninstaller, run silently as deployment tools run
// them: where the files and registry values go, that the installed programs find each
// other, what installing again keeps, what the uninstaller removes and puts back, and
// that a folder the installer cannot use changes nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testlib/testlib.h"

namespace kivo {
namespace {

using test::JoinPath;
using test::Process;

constexpr wchar_t kProductKey[] = L"Software\\kivocom";
constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KivoDuvizu2";
constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t kForeignSaver[] = L"C:\\windows\\system32\\foreign saver.scr";
constexpr wchar_t kOtherForeignSaver[] = L"C:\\windows\\system32\\another.scr";
// Installs and uninstalls unpack and copy a few megabytes; Wine on a busy machine is slow.
constexpr DWORD kSetupTimeoutMs = 120000;

std::wstring SetupPath() { return JoinPath(test::ProductDir(), L"Kivo Duvizu2 Setup.exe"); }

std::wstring SystemDir() {
    wchar_t buf[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    return std::wstring(buf, n);
}

std::wstring InstalledScr() { return JoinPath(SystemDir(), L"Kivo Duvizu2.scr"); }

std::wstring LongPath(const std::wstring& path) {
    wchar_t buf[1024] = {};
    DWORD n = GetLongPathNameW(path.c_str(), buf, 1024);
    return n > 0 && n < 1024 ? std::wstring(buf, n) : path;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Runs the installer with args and waits for it; its exit code, or STILL_ACTIVE if it
// did not finish in time.
DWORD RunSetup(const std::wstring& args) {
    Process p = test::Start(SetupPath(), args);
    if (!p) {
        ADD_FAILURE() << "cannot start the installer: error " << p.startError();
        return static_cast<DWORD>(-1);
    }
    if (!test::WaitExit(p, kSetupTimeoutMs)) return STILL_ACTIVE;
    return test::ExitCode(p);
}

DWORD InstallInto(const std::wstring& dir, const std::wstring& options = L"/S") {
    // /D= must come last and is never quoted.
    return RunSetup(options + L" /D=" + dir);
}

// Runs the uninstall entry's quiet command and waits until the uninstall is complete.
// The uninstaller hands its work to a copy of itself in the temporary folder and returns
// at once; the entry is the last thing that copy removes.
bool RunQuietUninstall() {
    std::optional<std::wstring> command =
        test::GetRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"QuietUninstallString");
    if (!command || command->size() < 2 || (*command)[0] != L'"') {
        ADD_FAILURE() << "no quoted QuietUninstallString";
        return false;
    }
    size_t close = command->find(L'"', 1);
    if (close == std::wstring::npos) return false;
    std::wstring exe = command->substr(1, close - 1);
    std::wstring args = command->substr(close + 1);
    if (!args.empty() && args[0] == L' ') args.erase(0, 1);
    Process p = test::Start(exe, args);
    if (!p || !test::WaitExit(p, kSetupTimeoutMs)) {
        ADD_FAILURE() << "the uninstaller did not start or did not return";
        return false;
    }
    EXPECT_EQ(test::ExitCode(p), 0u);
    bool done =
        test::WaitUntil([] { return !test::RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey); },
                        kSetupTimeoutMs, 100);
    EXPECT_TRUE(done) << "the uninstall entry is still there";
    return done;
}

std::optional<std::wstring> DesktopValue(const wchar_t* name) {
    return test::GetRegString(HKEY_CURRENT_USER, kDesktopKey, name);
}

void SetDesktopValue(const wchar_t* name, const std::optional<std::wstring>& value) {
    if (value) {
        ASSERT_TRUE(test::SetRegString(HKEY_CURRENT_USER, kDesktopKey, name, *value));
    } else {
        ASSERT_TRUE(test::DeleteRegValue(HKEY_CURRENT_USER, kDesktopKey, name));
    }
}

std::string Bytes(const std::wstring& path) {
    std::optional<std::string> bytes = test::ReadFileBytes(path);
    return bytes ? *bytes : std::string();
}

// Every test installs the product for real: the current user's screen saver is put back
// after each test, and an install that was in this prefix before the suite (the run
// command's) is installed again afterwards, settings file and all.
class InstallerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        previousDir_ = test::GetRegString(HKEY_LOCAL_MACHINE, kProductKey, L"Install_Dir");
        previousInstall_ =
            previousDir_ && test::FileExists(JoinPath(*previousDir_, L"Uninstall.exe"));
        if (previousInstall_) {
            previousSettings_ = test::ReadFileBytes(JoinPath(*previousDir_, L"dovuvo.dat"));
        }
    }

    static void TearDownTestSuite() {
        if (!previousInstall_) return;
        EXPECT_EQ(InstallInto(*previousDir_), 0u);
        if (previousSettings_) {
            EXPECT_TRUE(
                test::WriteFileBytes(JoinPath(*previousDir_, L"dovuvo.dat"), *previousSettings_));
        }
    }

    void SetUp() override {
        ASSERT_TRUE(test::FileExists(SetupPath()))
            << "the installer was not built (is makensis installed?)";
        // A product install that an earlier test or the run command left behind.
        if (test::RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) {
            ASSERT_TRUE(RunQuietUninstall());
        }
        // One that an earlier failure left running could not be removed then.
        if (test::FileExists(InstalledScr())) DeleteFileW(InstalledScr().c_str());
        ASSERT_FALSE(test::FileExists(InstalledScr()));
    }

    void TearDown() override {
        if (test::RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) RunQuietUninstall();
    }

    test::RegValueScope saver_{HKEY_CURRENT_USER, kDesktopKey, L"SCRNSAVE.EXE"};
    test::RegValueScope active_{HKEY_CURRENT_USER, kDesktopKey, L"ScreenSaveActive"};
    test::TempDir root_{L"Kivo setup"};

    static inline std::optional<std::wstring> previousDir_;
    static inline bool previousInstall_ = false;
    static inline std::optional<std::string> previousSettings_;
};

TEST_F(InstallerTest, SilentInstallPutsEachFileAndValueInPlace) {
    const std::wstring dir = root_.file(L"Program Files\\Kivo Duvizu2");
    const std::wstring built = test::ProductDir();
    EXPECT_TRUE(test::FileExists(JoinPath(built, L"Kivocom.exe"))) << "the renderer was not built";
    SetDesktopValue(L"SCRNSAVE.EXE", kForeignSaver);

    ASSERT_EQ(InstallInto(dir), 0u);

    EXPECT_EQ(Bytes(JoinPath(dir, L"Kivocom.exe")), Bytes(JoinPath(built, L"Kivocom.exe")));
    EXPECT_EQ(Bytes(InstalledScr()), Bytes(JoinPath(built, L"Kivo Duvizu2.scr")));
    EXPECT_TRUE(test::FileExists(JoinPath(dir, L"Uninstall.exe")));
    EXPECT_FALSE(test::FileExists(JoinPath(dir, L"Kivo Duvizu2.scr")));

    // Exactly the folder, as REG_SZ with its NUL, no trailing separator.
    std::optional<test::RegValue> installDir =
        test::GetRegValue(HKEY_LOCAL_MACHINE, kProductKey, L"Install_Dir");
    ASSERT_TRUE(installDir);
    EXPECT_EQ(installDir->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(installDir->bytes, test::WideBytes(dir));

    const std::wstring uninstaller = L"\"" + JoinPath(dir, L"Uninstall.exe") + L"\"";
    const struct {
        const wchar_t* name;
        std::wstring expected;
    } texts[] = {
        {L"DisplayName", L"Kivo Duvizu2"}, {L"DisplayVersion", L"1.00"},
        {L"Publisher", L"Kivo Software"},  {L"InstallLocation", dir},
        {L"UninstallString", uninstaller}, {L"QuietUninstallString", uninstaller + L" /S"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(test::ToUtf8(t.name));
        EXPECT_EQ(test::GetRegString(HKEY_LOCAL_MACHINE, kUninstallKey, t.name), t.expected);
    }
    for (const wchar_t* flag : {L"NoModify", L"NoRepair"}) {
        SCOPED_TRACE(test::ToUtf8(flag));
        EXPECT_EQ(test::GetRegValue(HKEY_LOCAL_MACHINE, kUninstallKey, flag)->bytes,
                  std::string("\x01\0\0\0", 4));
    }

    // Silently, without /CURRENT, the user's screen saver stays.
    EXPECT_EQ(DesktopValue(L"SCRNSAVE.EXE"), kForeignSaver);
}

TEST_F(InstallerTest, InstalledScreenSaverFindsItsInstallDir) {
    const std::wstring dir = root_.file(L"Kivo Duvizu2");
    ASSERT_EQ(InstallInto(dir), 0u);
    // A stand-in renderer that runs until it is ended, so the session can be watched.
    ASSERT_FALSE(test::InstallFakeRenderer(dir).empty());
    ASSERT_TRUE(test::WriteRendererBehaviour(dir, -1, 0));

    // Each program in a scope of its own: one that fails to end is ended there, before
    // the uninstall, which could not remove a running program's file.
    {
        Process session = test::Start(InstalledScr(), L"/S");
        ASSERT_TRUE(session) << session.startError();
        std::vector<test::RendererStart> starts;
        ASSERT_TRUE(test::WaitUntil([&] {
            starts = test::ReadRendererLog(dir);
            return !starts.empty();
        })) << "no renderer started from the install folder";
        EXPECT_TRUE(SamePath(LongPath(starts[0].exe), JoinPath(dir, L"Kivocom.exe")))
            << test::ToUtf8(starts[0].exe);
        EXPECT_TRUE(test::FileExists(JoinPath(dir, L"BG.BMP")));
        ASSERT_TRUE(test::TerminateProcessById(starts[0].pid));
        EXPECT_TRUE(test::WaitExit(session));
    }
    {
        Process settings = test::Start(InstalledScr(), L"/C");
        ASSERT_TRUE(settings) << settings.startError();
        HWND dialog =
            test::WaitForWindow(settings.pid(), L"Kivo Dovuvo", L"", test::kDefaultTimeoutMs, true);
        ASSERT_NE(dialog, nullptr);
        HWND ok = test::FindControl(dialog, L"Button", L"OK");
        ASSERT_NE(ok, nullptr);
        test::Click(ok);
        EXPECT_TRUE(test::WaitExit(settings));
        EXPECT_TRUE(test::FileExists(JoinPath(dir, L"dovuvo.dat")));
    }

    // Leave only what the product made, so the uninstall can take the folder.
    DeleteFileW(JoinPath(dir, L"renderer-log.txt").c_str());
    DeleteFileW(JoinPath(dir, L"renderer-behaviour.txt").c_str());
    ASSERT_TRUE(RunQuietUninstall());
    EXPECT_FALSE(test::DirExists(dir));
}

TEST_F(InstallerTest, SilentUninstallLeavesNothingOfOurs) {
    for (bool userFile : {false, true}) {
        SCOPED_TRACE(userFile ? "with a file of the user's in the folder" : "only our files");
        const std::wstring dir = root_.file(userFile ? L"with notes" : L"plain");
        SetDesktopValue(L"SCRNSAVE.EXE", kForeignSaver);
        ASSERT_EQ(InstallInto(dir), 0u);
        // What the programs write there.
        ASSERT_TRUE(test::WriteFileBytes(JoinPath(dir, L"dovuvo.dat"), "1,2,3\r\n"));
        ASSERT_TRUE(test::WriteFileBytes(JoinPath(dir, L"BG.BMP"), "BM"));
        if (userFile) {
            ASSERT_TRUE(test::WriteFileBytes(JoinPath(dir, L"notes.txt"), "mine"));
        }

        ASSERT_TRUE(RunQuietUninstall());

        for (const wchar_t* name : {L"Kivocom.exe", L"Uninstall.exe", L"dovuvo.dat", L"BG.BMP"}) {
            EXPECT_FALSE(test::FileExists(JoinPath(dir, name))) << test::ToUtf8(name);
        }
        EXPECT_EQ(test::DirExists(dir), userFile);
        EXPECT_EQ(test::FileExists(JoinPath(dir, L"notes.txt")), userFile);
        EXPECT_FALSE(test::FileExists(InstalledScr()));
        EXPECT_FALSE(test::RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
        EXPECT_FALSE(test::RegKeyExists(HKEY_CURRENT_USER, kProductKey));
        EXPECT_FALSE(test::RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
        EXPECT_EQ(DesktopValue(L"SCRNSAVE.EXE"), kForeignSaver);
    }
}

TEST_F(InstallerTest, CurrentScreenSaverIsTakenOverAndPutBack) {
    const struct {
        const char* what;
        std::optional<std::wstring> saver, active;
        // What the user chose after the install; nullopt: still ours at uninstall.
        std::optional<std::wstring> changedTo;
    } cases[] = {
        {"a screen saver before", kForeignSaver, L"0", std::nullopt},
        {"none before", std::nullopt, std::nullopt, std::nullopt},
        {"an empty value before", L"", L"1", std::nullopt},
        {"user chose another since", kForeignSaver, L"1", kOtherForeignSaver},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring dir = root_.file(L"current");
        SetDesktopValue(L"SCRNSAVE.EXE", c.saver);
        SetDesktopValue(L"ScreenSaveActive", c.active);

        ASSERT_EQ(InstallInto(dir, L"/S /CURRENT"), 0u);
        std::optional<std::wstring> now = DesktopValue(L"SCRNSAVE.EXE");
        ASSERT_TRUE(now);
        EXPECT_TRUE(SamePath(LongPath(*now), InstalledScr())) << test::ToUtf8(*now);
        EXPECT_EQ(DesktopValue(L"ScreenSaveActive"), L"1");
        BOOL active = FALSE;
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
        EXPECT_TRUE(active);

        // Installing again while ours is current must not make it remember itself.
        ASSERT_EQ(InstallInto(dir, L"/S /CURRENT"), 0u);
        if (c.changedTo) SetDesktopValue(L"SCRNSAVE.EXE", c.changedTo);

        ASSERT_TRUE(RunQuietUninstall());
        EXPECT_EQ(DesktopValue(L"SCRNSAVE.EXE"), c.changedTo ? c.changedTo : c.saver);
        EXPECT_EQ(DesktopValue(L"ScreenSaveActive"), c.changedTo ? L"1" : c.active);
    }
}

TEST_F(InstallerTest, InstallingAgainKeepsTheSettingsFile) {
    const std::wstring dir = root_.file(L"first place");
    const std::string settings = "1,0,0,1,0,1,50,50,50,50,50,255,128,0,1,1,0,0\r\n";
    const std::string renderer = Bytes(JoinPath(test::ProductDir(), L"Kivocom.exe"));
    ASSERT_EQ(InstallInto(dir), 0u);
    ASSERT_TRUE(test::WriteFileBytes(JoinPath(dir, L"dovuvo.dat"), settings));
    ASSERT_TRUE(test::WriteFileBytes(JoinPath(dir, L"Kivocom.exe"), "damaged"));

    // Without /D it goes where the last install went, and repairs the program files.
    ASSERT_EQ(RunSetup(L"/S"), 0u);
    EXPECT_EQ(Bytes(JoinPath(dir, L"dovuvo.dat")), settings);
    EXPECT_EQ(Bytes(JoinPath(dir, L"Kivocom.exe")), renderer);

    // Moving to another folder takes the settings along and leaves one install.
    const std::wstring moved = root_.file(L"second place");
    ASSERT_EQ(InstallInto(moved), 0u);
    EXPECT_EQ(Bytes(JoinPath(moved, L"dovuvo.dat")), settings);
    EXPECT_EQ(Bytes(JoinPath(moved, L"Kivocom.exe")), renderer);
    EXPECT_FALSE(test::DirExists(dir));
    EXPECT_EQ(test::GetRegString(HKEY_LOCAL_MACHINE, kProductKey, L"Install_Dir"), moved);
    EXPECT_EQ(test::GetRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation"), moved);
}

// NSIS itself would ignore these and install into the default folder.
TEST_F(InstallerTest, RefusesAFolderItCannotUseAndChangesNothing) {
    ASSERT_TRUE(test::WriteFileBytes(root_.file(L"a file"), "x"));
    const std::wstring quoted = root_.file(L"quoted");
    const struct {
        const char* what;
        std::wstring args;
        std::wstring dir;
    } cases[] = {
        {"the root of a drive", L"/S /D=C:\\", L"C:\\"},
        {"a folder below a file", L"/S /D=" + root_.file(L"a file\\Kivo"),
         root_.file(L"a file\\Kivo")},
        {"a quoted folder", L"/S \"/D=" + quoted + L"\"", quoted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunSetup(c.args), 2u);
        EXPECT_FALSE(test::RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
        EXPECT_FALSE(test::RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
        EXPECT_FALSE(test::FileExists(InstalledScr()));
        EXPECT_FALSE(test::FileExists(JoinPath(c.dir, L"Kivocom.exe")));
        EXPECT_FALSE(test::DirExists(quoted));
    }
}

// A running screen saver (here its settings dialog) holds its file open: the install
// fails with its report and leaves the earlier install as it was.
TEST_F(InstallerTest, FailedInstallKeepsTheEarlierOne) {
    const std::wstring dir = root_.file(L"earlier");
    const std::wstring other = root_.file(L"later");
    ASSERT_EQ(InstallInto(dir), 0u);
    ASSERT_TRUE(test::WriteFileBytes(JoinPath(dir, L"dovuvo.dat"), "1,2,3\r\n"));
    const std::string scr = Bytes(InstalledScr());
    {
        Process settings = test::Start(InstalledScr(), L"/C");
        ASSERT_TRUE(settings) << settings.startError();
        ASSERT_NE(
            test::WaitForWindow(settings.pid(), L"Kivo Dovuvo", L"", test::kDefaultTimeoutMs, true),
            nullptr);

        EXPECT_EQ(InstallInto(other), 2u);
    }
    EXPECT_FALSE(test::DirExists(other));
    EXPECT_EQ(test::GetRegString(HKEY_LOCAL_MACHINE, kProductKey, L"Install_Dir"), dir);
    EXPECT_EQ(test::GetRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation"), dir);
    EXPECT_EQ(Bytes(JoinPath(dir, L"dovuvo.dat")), "1,2,3\r\n");
    EXPECT_TRUE(test::FileExists(JoinPath(dir, L"Uninstall.exe")));
    EXPECT_EQ(Bytes(InstalledScr()), scr);
}

}  // namespace
}  // namespace kivo

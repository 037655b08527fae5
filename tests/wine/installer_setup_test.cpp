// "Kivo Duvizu2 Setup.exe" and its uninstaller, run silently as deployment tools run
// them: where the files and registry values go, that the installed programs find each
// other, what installing again keeps, what the uninstaller removes and puts back, the
// access rules it applies and their order, and that a folder it refuses or a step that
// fails changes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "installer_session.h"
#include "testlib/testlib.h"
#include "win32/access_rules.h"

namespace kivo {
namespace {

using test::InstalledScr;
using test::InstallInto;
using test::JoinPath;
using test::kUninstallKey;
using test::Process;
using test::RunQuietUninstall;
using test::RunSetup;

constexpr wchar_t kProductKey[] = L"Software\\kivocom";
constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t kForeignSaver[] = L"C:\\windows\\system32\\foreign saver.scr";
constexpr wchar_t kOtherForeignSaver[] = L"C:\\windows\\system32\\another.scr";

std::wstring LongPath(const std::wstring& path) {
    wchar_t buf[1024] = {};
    DWORD n = GetLongPathNameW(path.c_str(), buf, 1024);
    return n > 0 && n < 1024 ? std::wstring(buf, n) : path;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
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

// A file's contents as a failure message can show them: small ones as they are, others
// by size and checksum (FNV-1a).
std::string Digest(const std::string& bytes) {
    if (bytes.size() <= 64) return bytes;
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    char text[64];
    snprintf(text, sizeof text, "<%zu bytes, %016llx>", bytes.size(),
             static_cast<unsigned long long>(hash));
    return text;
}

// Everything below a folder: each file's path (relative, in UTF-8) and contents, each
// folder's path with a trailing separator. Compared before and after, it shows any
// change an install made there.
std::map<std::string, std::string> Tree(const std::wstring& dir, const std::wstring& prefix = L"") {
    std::map<std::string, std::string> tree;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(JoinPath(dir, L"*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return tree;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring relative = prefix + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            tree[test::ToUtf8(relative + L"\\")] = "";
            tree.merge(Tree(JoinPath(dir, name), relative + L"\\"));
        } else {
            tree[test::ToUtf8(relative)] = Digest(Bytes(JoinPath(dir, name)));
        }
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return tree;
}

// What an install changes outside its folder.
struct Machine {
    std::optional<std::string> scr;
    std::optional<std::wstring> installDir, uninstallString;
    bool operator==(const Machine&) const = default;
};

Machine MachineNow() {
    return {test::ReadFileBytes(InstalledScr()),
            test::GetRegString(HKEY_LOCAL_MACHINE, kProductKey, L"Install_Dir"),
            test::GetRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString")};
}

// One line of the test installer's log: a descriptor it applied, and the result.
struct Applied {
    std::string step, path, sddl, error;
    bool operator==(const Applied&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Applied& a) {
    return os << a.step << "|" << a.path << "|" << a.sddl << "|" << a.error;
}

std::vector<Applied> ReadApplied(const std::wstring& log) {
    std::vector<Applied> lines;
    std::string text = Bytes(log);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        Applied a;
        std::string* parts[] = {&a.step, &a.path, &a.sddl, &a.error};
        size_t from = 0;
        for (std::string* part : parts) {
            const size_t bar = line.find('|', from);
            *part = line.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
            from = bar == std::string::npos ? line.size() : bar + 1;
        }
        lines.push_back(a);
    }
    return lines;
}

// The descriptors a successful install applies to dir, in the order it must apply them.
std::vector<Applied> ExpectedRules(const std::wstring& dir) {
    const std::string d = test::ToUtf8(dir);
    auto narrow = [](const wchar_t* s) { return test::ToUtf8(s); };
    return {
        {"folder", d, narrow(access::kFolderAdminsOnlySddl), "0"},
        {"program", d + "\\Kivocom.exe", narrow(access::kProgramSddl), "0"},
        {"program", d + "\\Uninstall\\Uninstall.exe", narrow(access::kProgramSddl), "0"},
        {"program", d + "\\Uninstall", narrow(access::kProgramFolderSddl), "0"},
        {"users", d, narrow(access::kFolderSddl), "0"},
    };
}

// The current user's screen saver is put back after each test.
class InstallerTest : public test::InstalledProductTest {
protected:
    test::RegValueScope saver_{HKEY_CURRENT_USER, kDesktopKey, L"SCRNSAVE.EXE"};
    test::RegValueScope active_{HKEY_CURRENT_USER, kDesktopKey, L"ScreenSaveActive"};
    test::TempDir root_{L"Kivo setup"};
};

TEST_F(InstallerTest, SilentInstallPutsEachFileAndValueInPlace) {
    const std::wstring dir = root_.file(L"Program Files\\Kivo Duvizu2");
    const std::wstring built = test::ProductDir();
    EXPECT_TRUE(test::FileExists(JoinPath(built, L"Kivocom.exe"))) << "the renderer was not built";
    SetDesktopValue(L"SCRNSAVE.EXE", kForeignSaver);

    ASSERT_EQ(InstallInto(dir), 0u);

    EXPECT_EQ(Bytes(JoinPath(dir, L"Kivocom.exe")), Bytes(JoinPath(built, L"Kivocom.exe")));
    EXPECT_EQ(Bytes(InstalledScr()), Bytes(JoinPath(built, L"Kivo Duvizu2.scr")));
    // The uninstaller in a folder of its own, which users cannot write to.
    EXPECT_TRUE(test::FileExists(test::UninstallerIn(dir)));
    EXPECT_FALSE(test::FileExists(test::OlderUninstallerIn(dir)));
    EXPECT_FALSE(test::FileExists(JoinPath(dir, L"Kivo Duvizu2.scr")));

    // Exactly the folder, as REG_SZ with its NUL, no trailing separator.
    std::optional<test::RegValue> installDir =
        test::GetRegValue(HKEY_LOCAL_MACHINE, kProductKey, L"Install_Dir");
    ASSERT_TRUE(installDir);
    EXPECT_EQ(installDir->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(installDir->bytes, test::WideBytes(dir));

    const std::wstring uninstaller = L"\"" + test::UninstallerIn(dir) + L"\"";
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

        for (const wchar_t* name :
             {L"Kivocom.exe", L"Uninstall\\Uninstall.exe", L"dovuvo.dat", L"BG.BMP"}) {
            EXPECT_FALSE(test::FileExists(JoinPath(dir, name))) << test::ToUtf8(name);
        }
        EXPECT_FALSE(test::DirExists(JoinPath(dir, L"Uninstall")));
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
    EXPECT_TRUE(test::FileExists(test::UninstallerIn(dir)));
    EXPECT_EQ(Bytes(InstalledScr()), scr);
}

// A folder that is not new, not empty and not an earlier install of ours would have its
// permissions replaced; a reparse point would send the install somewhere else.
TEST_F(InstallerTest, RefusesAForeignOrLinkedFolderAndChangesNothing) {
    const std::wstring foreign = root_.file(L"foreign");
    ASSERT_TRUE(test::MakeDirs(foreign));
    ASSERT_TRUE(test::WriteFileBytes(JoinPath(foreign, L"notes.txt"), "mine"));
    // A renderer's name alone does not make an install of ours.
    const std::wstring lookalike = root_.file(L"lookalike");
    ASSERT_TRUE(test::MakeDirs(JoinPath(lookalike, L"sub")));
    ASSERT_TRUE(test::WriteFileBytes(JoinPath(lookalike, L"Kivocom.exe"), "someone else's"));
    // The build makes this link (a Unix symbolic link, which Wine reports as a reparse
    // point) to an empty folder, which the install would otherwise accept.
    const std::wstring link = test::FixturePath(L"reparse-link");
    const std::wstring linkTarget = test::FixturePath(L"reparse-target");
    ASSERT_TRUE(test::MakeDirs(linkTarget));  // in case a failed run took it away
    const DWORD linkAttributes = GetFileAttributesW(link.c_str());

    struct Case {
        const char* what;
        std::wstring dir, watched;
    };
    std::vector<Case> cases = {
        {"a folder with a file of the user's", foreign, foreign},
        {"a folder with a file named like ours", lookalike, lookalike},
    };
    if (linkAttributes != INVALID_FILE_ATTRIBUTES &&
        (linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        cases.push_back({"a reparse point to an empty folder", link, linkTarget});
    } else {
        ADD_FAILURE() << "the build made no reparse point at " << test::ToUtf8(link);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = Tree(c.watched);
        EXPECT_EQ(InstallInto(c.dir), 2u);
        EXPECT_EQ(Tree(c.watched), before);
        EXPECT_FALSE(test::FileExists(InstalledScr()));
        EXPECT_FALSE(test::RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
        EXPECT_FALSE(test::RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    }
}

// Wine neither stores nor enforces file permissions, so the installer built with test
// hooks logs each descriptor it applies: the constants of win32/access_rules.h, each
// call successful, in the order that keeps the Users entries away from the programs
// (folder for administrators, programs protected, then the Users entries).
TEST_F(InstallerTest, AppliesTheAccessRulesInOrder) {
    const std::wstring log = root_.file(L"setup-log.txt");
    test::EnvScope logTo(L"KIVO_SETUP_LOG", log);
    const std::wstring fresh = root_.file(L"new parent\\Kivo Duvizu2");
    const std::wstring empty = root_.file(L"empty");
    ASSERT_TRUE(test::MakeDirs(empty));

    const struct {
        const char* what;
        std::wstring dir;
    } cases[] = {
        {"a new folder", fresh},
        {"an existing empty folder", empty},
        {"an earlier install", empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(log.c_str());
        ASSERT_EQ(InstallInto(c.dir, L"/S", test::HooksSetupPath()), 0u);
        EXPECT_EQ(ReadApplied(log), ExpectedRules(c.dir));
        EXPECT_TRUE(test::FileExists(JoinPath(c.dir, L"Kivocom.exe")));
        EXPECT_TRUE(test::FileExists(test::UninstallerIn(c.dir)));
        ASSERT_TRUE(test::WriteFileBytes(JoinPath(c.dir, L"dovuvo.dat"), "1,2,3\r\n"));
    }
    // Installing again kept the settings and left nothing of its own behind.
    const auto tree = Tree(empty);
    const std::map<std::string, std::string> expected = {
        {"Kivocom.exe", Digest(Bytes(JoinPath(empty, L"Kivocom.exe")))},
        {"Uninstall\\", ""},
        {"Uninstall\\Uninstall.exe", Digest(Bytes(test::UninstallerIn(empty)))},
        {"dovuvo.dat", "1,2,3\r\n"},
    };
    EXPECT_EQ(tree, expected);
    // Moving on from the first folder took the whole install along.
    EXPECT_FALSE(test::DirExists(fresh));
}

// A step that fails (the test installer makes it fail as a refusing system would)
// undoes every step before it: a new folder goes, the folders made above it too, the
// screen saver in the system folder goes or is put back, and an earlier install stays
// exactly as it was.
TEST_F(InstallerTest, AFailedStepLeavesNothingChanged) {
    const std::wstring earlier = root_.file(L"earlier");
    ASSERT_EQ(InstallInto(earlier), 0u);
    // Marked, so that a program put back can be told from one installed anew.
    ASSERT_TRUE(test::WriteFileBytes(JoinPath(earlier, L"Kivocom.exe"), "earlier renderer"));
    ASSERT_TRUE(test::WriteFileBytes(InstalledScr(), "earlier screen saver"));
    ASSERT_TRUE(test::WriteFileBytes(JoinPath(earlier, L"dovuvo.dat"), "1,2,3\r\n"));
    ASSERT_TRUE(test::WriteFileBytes(JoinPath(earlier, L"BG.BMP"), "BM"));
    const auto earlierTree = Tree(earlier);
    const Machine machine = MachineNow();

    for (const wchar_t* step : {L"volume", L"folder", L"program", L"users"}) {
        test::EnvScope fail(L"KIVO_SETUP_FAIL", step);
        {
            SCOPED_TRACE("installing again over the earlier install, failing at " +
                         test::ToUtf8(step));
            EXPECT_EQ(InstallInto(earlier, L"/S", test::HooksSetupPath()), 2u);
            EXPECT_EQ(Tree(earlier), earlierTree);
            EXPECT_EQ(MachineNow(), machine);
        }
        {
            SCOPED_TRACE("moving to a new folder, failing at " + test::ToUtf8(step));
            const std::wstring parent = root_.file(L"new parent");
            EXPECT_EQ(InstallInto(JoinPath(parent, L"Kivo"), L"/S", test::HooksSetupPath()), 2u);
            EXPECT_FALSE(test::DirExists(parent));
            EXPECT_EQ(Tree(earlier), earlierTree);
            EXPECT_EQ(MachineNow(), machine);
        }
    }
}

// Installs before this one kept "Uninstall.exe" beside the renderer: such an install
// still uninstalls, and installing over it moves the uninstaller into its folder.
TEST_F(InstallerTest, AnInstallOfTheOlderLayoutUninstallsAndUpgrades) {
    for (bool upgrade : {false, true}) {
        SCOPED_TRACE(upgrade ? "installed over" : "uninstalled");
        const std::wstring dir = root_.file(L"older");
        ASSERT_EQ(InstallInto(dir), 0u);
        const std::wstring older = test::OlderUninstallerIn(dir);
        ASSERT_TRUE(MoveFileW(test::UninstallerIn(dir).c_str(), older.c_str()));
        ASSERT_TRUE(RemoveDirectoryW(JoinPath(dir, L"Uninstall").c_str()));
        const std::wstring quoted = L"\"" + older + L"\"";
        ASSERT_TRUE(
            test::SetRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString", quoted));
        ASSERT_TRUE(test::SetRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"QuietUninstallString",
                                       quoted + L" /S"));
        ASSERT_TRUE(test::WriteFileBytes(JoinPath(dir, L"dovuvo.dat"), "1,2,3\r\n"));

        if (!upgrade) {
            ASSERT_TRUE(RunQuietUninstall());
            EXPECT_FALSE(test::DirExists(dir));
            EXPECT_FALSE(test::FileExists(InstalledScr()));
            EXPECT_FALSE(test::RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
            continue;
        }
        ASSERT_EQ(InstallInto(dir), 0u);
        EXPECT_FALSE(test::FileExists(older));
        EXPECT_TRUE(test::FileExists(test::UninstallerIn(dir)));
        EXPECT_EQ(test::GetRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString"),
                  L"\"" + test::UninstallerIn(dir) + L"\"");
        EXPECT_EQ(Bytes(JoinPath(dir, L"dovuvo.dat")), "1,2,3\r\n");
        EXPECT_EQ(Tree(dir).size(), 4u) << "left behind: more than the programs and settings";
        ASSERT_TRUE(RunQuietUninstall());
        EXPECT_FALSE(test::DirExists(dir));
    }
}

}  // namespace
}  // namespace kivo

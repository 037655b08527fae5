// Start-up against the real registry and the real program: the install
// directory lookup, the window each mode opens, the preview handle's errors
// and the cursor position taken before any window exists.
#include <gtest/gtest.h>

#include "testlib/testlib.h"
#include "win32/registry_win32.h"

namespace kivo {
namespace {

using test::InstallDirScope;
using test::Process;

// Registry key under HKEY_LOCAL_MACHINE that the install-directory test writes. The test expects
// ReadInstallDir to give the same result as a direct read of this key and value.
const std::wstring kKey = L"Software\\kivocom";
const std::wstring kValue = L"Install_Dir";

using test::ScrPath;

// One row of the install-directory table. When makeKey is false, the key is left deleted. REG_NONE
// with makeKey set means the key exists but holds only an unrelated value. bytes is the raw data,
// stored exactly as given. expected is the result both readers must return, with an empty string
// for anything rejected or absent.
struct RegistryCase {
    const char* what;
    bool makeKey;
    DWORD type;
    std::string bytes;
    std::wstring expected;
};

// Only a REG_SZ value yields its text. Expanding strings, numbers, multi-strings, a missing value
// and a missing key all give an empty string. The RegValueScope puts the machine's original value
// back when the test ends.
TEST(InstallDirLookup, ReadsOnlyATextValue) {
    test::RegValueScope restore(HKEY_LOCAL_MACHINE, kKey, kValue);
    const std::wstring path = L"C:\\Apps\\Dovuvo";
    const RegistryCase cases[] = {
        {"plain REG_SZ path", true, REG_SZ, test::WideBytes(path), path},
        {"trailing separator kept", true, REG_SZ, test::WideBytes(L"C:\\Apps\\Dovuvo\\"),
         L"C:\\Apps\\Dovuvo\\"},
        {"path with spaces", true, REG_SZ, test::WideBytes(L"C:\\Program Files\\Kivo Duvizu2"),
         L"C:\\Program Files\\Kivo Duvizu2"},
        {"non-ASCII text the code page can express", true, REG_SZ,
         test::WideBytes(L"C:\\Programme\\K\u00e4lte D\u00fcsen"),
         L"C:\\Programme\\K\u00e4lte D\u00fcsen"},
        {"stored without its NUL", true, REG_SZ, std::string("C\0:\0\\\0X\0", 8), L"C:\\X"},
        {"empty REG_SZ", true, REG_SZ, test::WideBytes(L""), L""},
        {"REG_EXPAND_SZ", true, REG_EXPAND_SZ, test::WideBytes(path), L""},
        {"REG_DWORD", true, REG_DWORD, std::string("\x01\0\0\0", 4), L""},
        {"REG_MULTI_SZ", true, REG_MULTI_SZ, test::WideBytes(path) + std::string(2, '\0'), L""},
        {"missing value", true, REG_NONE, "", L""},
        {"missing key", false, REG_NONE, "", L""},
    };
    for (const RegistryCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from no key at all, so one row's data cannot leak into the next.
        test::DeleteRegTree(HKEY_LOCAL_MACHINE, kKey);
        if (c.makeKey) {
            // REG_NONE stands for "missing value": the key is created by writing a different name,
            // so the key exists but kValue does not.
            if (c.type == REG_NONE) {
                ASSERT_TRUE(test::SetRegString(HKEY_LOCAL_MACHINE, kKey, L"Other", L"x"));
            } else {
                ASSERT_TRUE(test::SetRegValue(HKEY_LOCAL_MACHINE, kKey, kValue, c.type, c.bytes));
            }
        }
        // Both the general reader and the install-directory reader are checked against the same
        // expectation.
        EXPECT_EQ(win32::ReadRegistryString(HKEY_LOCAL_MACHINE, kKey, kValue), c.expected);
        EXPECT_EQ(win32::ReadInstallDir(), c.expected);
    }
    // The key is deleted here; the RegValueScope destructor then restores whatever existed before
    // the test.
    test::DeleteRegTree(HKEY_LOCAL_MACHINE, kKey);
}

// The settings dialog opens for every configure command line, also when the
// product is not installed.
TEST(RunModes, ConfigureOpensTheSettingsDialog) {
    test::TempDir dir(L"startup");
    // The rows cover plain /c, /C with a suffix, an argument padded with spaces, and /c with no
    // install directory in the registry.
    struct Case {
        const wchar_t* args;
        bool installed;
    } cases[] = {{L"/c", true}, {L"/C:1234", true}, {L"  /c  ", true}, {L"/c", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "args " << test::ToUtf8(c.args) << (c.installed ? "" : ", not installed"));
        // std::nullopt makes the scope delete the install-directory value, simulating a machine
        // where the product is not installed.
        InstallDirScope install(c.installed ? std::optional<std::wstring>(dir.path())
                                            : std::nullopt);
        Process p = test::Start(ScrPath(), c.args);
        ASSERT_TRUE(p) << p.startError();
        HWND dialog =
            test::WaitForWindow(p.pid(), L"Kivo Dovuvo", L"", test::kDefaultTimeoutMs, true);
        ASSERT_NE(dialog, nullptr);
        // Exactly one visible top-level window: the dialog.
        EXPECT_EQ(test::TopLevelWindows(p.pid(), true).size(), 1u);
        // No message box may appear within 200 ms, so a missing install still opens the dialog
        // without an error report.
        EXPECT_FALSE(test::WaitForMessageBox(p.pid(), 200));
        // Closing it from the title bar leaves no window, and the process ends.
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        EXPECT_TRUE(test::WaitExit(p));
        // Closing from the title bar must not write dovuvo.dat into the install directory.
        EXPECT_FALSE(test::FileExists(dir.file(L"dovuvo.dat")));
    }
}

// Each bad /P argument must show one message box titled "Kivo Duvizu2" whose text names the
// problem and contains "Error N", where N is also the process exit code. A missing or non-decimal
// handle gives 13. The value 2147483648 is one past the largest signed 32-bit number and gives 6.
TEST(RunModes, BadPreviewHandleEndsWithAReport) {
    struct Case {
        const wchar_t* args;
        DWORD exitCode;
        const wchar_t* mentions;
    } cases[] = {
        {L"/P", 13, L"Type mismatch"},
        {L"/p 0x1A", 13, L"Type mismatch"},
        {L"/PREVIEW", 13, L"Type mismatch"},
        {L"/P 2147483648", 6, L"2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::ToUtf8(c.args));
        Process p = test::Start(ScrPath(), c.args);
        ASSERT_TRUE(p);
        HWND box = test::WaitForMessageBox(p.pid());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(test::WindowText(box), L"Kivo Duvizu2");
        const std::wstring text = test::MessageBoxText(box);
        EXPECT_NE(text.find(c.mentions), std::wstring::npos) << test::ToUtf8(text);
        // For example, exit code 13 must appear in the text as "Error 13".
        EXPECT_NE(text.find(L"Error " + std::to_wstring(c.exitCode)), std::wstring::npos);
        // The report is the only window.
        for (HWND w : test::TopLevelWindows(p.pid(), true)) EXPECT_EQ(w, box);
        // Pressing OK is what lets the process end; WaitExit then gives it the default timeout.
        EXPECT_TRUE(test::PressButton(box, L"OK"));
        ASSERT_TRUE(test::WaitExit(p));
        EXPECT_EQ(test::ExitCode(p), c.exitCode);
    }
}

// The dialog window carries the cursor position recorded at start-up as two window properties.
TEST(Startup, CursorIsTakenBeforeAnyWindowExists) {
    test::TempDir dir(L"cursor");
    InstallDirScope install(dir.path());
    // The cursor is placed before the process starts, so 300,200 is the only position it could
    // have recorded before its first window.
    ASSERT_TRUE(test::MoveCursor(300, 200));
    Process p = test::Start(ScrPath(), L"/c");
    ASSERT_TRUE(p);
    HWND dialog = test::WaitForWindow(p.pid(), L"Kivo Dovuvo", L"", test::kDefaultTimeoutMs, true);
    ASSERT_NE(dialog, nullptr);
    // Later moves do not change what was recorded.
    ASSERT_TRUE(test::MoveCursor(640, 480));
    // The properties hold a handle-sized integer, which is why the value is read back through
    // INT_PTR.
    EXPECT_EQ(reinterpret_cast<INT_PTR>(test::GetWindowProp(dialog, L"KivoStartCursorX")), 300);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(test::GetWindowProp(dialog, L"KivoStartCursorY")), 200);
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(test::WaitExit(p));
}

}  // namespace
}  // namespace kivo

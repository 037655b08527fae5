// For Wine tests that install the product for real: run "Kivo Duvizu2 Setup.exe" (or
// its build with test hooks) silently, uninstall through the uninstall entry, and keep
// an install that was in the prefix before the suite (the run command's).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testlib/testlib.h"

namespace kivo::test {

inline constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KivoDuvizu2";
// Installs and uninstalls unpack and copy a few megabytes; Wine on a busy machine is slow.
inline constexpr DWORD kSetupTimeoutMs = 120000;

inline std::wstring SetupPath() { return JoinPath(ProductDir(), L"Kivo Duvizu2 Setup.exe"); }
// The same installer built with test hooks (KIVO_SETUP_FAIL, KIVO_SETUP_LOG).
inline std::wstring HooksSetupPath() { return FixturePath(L"kivo_setup_test_hooks.exe"); }

inline std::wstring SystemDir() {
    wchar_t buf[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    return std::wstring(buf, n);
}

inline std::wstring InstalledScr() { return JoinPath(SystemDir(), L"Kivo Duvizu2.scr"); }

// Where the installer puts the uninstaller, and where older installs had it.
inline std::wstring UninstallerIn(const std::wstring& dir) {
    return JoinPath(dir, L"Uninstall\\Uninstall.exe");
}
inline std::wstring OlderUninstallerIn(const std::wstring& dir) {
    return JoinPath(dir, L"Uninstall.exe");
}

// Runs an installer with args and waits for it; its exit code, or STILL_ACTIVE if it
// did not finish in time.
inline DWORD RunSetup(const std::wstring& args, const std::wstring& setup = SetupPath()) {
    Process p = Start(setup, args);
    if (!p) {
        ADD_FAILURE() << "cannot start the installer: error " << p.startError();
        return static_cast<DWORD>(-1);
    }
    if (!WaitExit(p, kSetupTimeoutMs)) return STILL_ACTIVE;
    return ExitCode(p);
}

inline DWORD InstallInto(const std::wstring& dir, const std::wstring& options = L"/S",
                         const std::wstring& setup = SetupPath()) {
    // /D= must come last and is never quoted.
    return RunSetup(options + L" /D=" + dir, setup);
}

// Runs the uninstall entry's quiet command and waits until the uninstall is complete.
// The uninstaller hands its work to a copy of itself in the temporary folder and returns
// at once; the entry is the last thing that copy removes.
inline bool RunQuietUninstall() {
    std::optional<std::wstring> command =
        GetRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"QuietUninstallString");
    if (!command || command->size() < 2 || (*command)[0] != L'"') {
        ADD_FAILURE() << "no quoted QuietUninstallString";
        return false;
    }
    size_t close = command->find(L'"', 1);
    if (close == std::wstring::npos) return false;
    std::wstring exe = command->substr(1, close - 1);
    std::wstring args = command->substr(close + 1);
    if (!args.empty() && args[0] == L' ') args.erase(0, 1);
    Process p = Start(exe, args);
    if (!p || !WaitExit(p, kSetupTimeoutMs)) {
        ADD_FAILURE() << "the uninstaller did not start or did not return";
        return false;
    }
    EXPECT_EQ(ExitCode(p), 0u);
    bool done = WaitUntil([] { return !RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey); },
                          kSetupTimeoutMs, 100);
    EXPECT_TRUE(done) << "the uninstall entry is still there";
    return done;
}

// Sets an environment variable that the programs we start inherit, for one scope, and
// then puts back what was there.
class EnvScope {
public:
    EnvScope(const wchar_t* name, const std::wstring& value) : name_(name) {
        wchar_t buf[4096];
        const DWORD n = GetEnvironmentVariableW(name_, buf, 4096);
        if (n > 0 && n < 4096) saved_ = std::wstring(buf, n);
        SetEnvironmentVariableW(name_, value.c_str());
    }
    ~EnvScope() { SetEnvironmentVariableW(name_, saved_ ? saved_->c_str() : nullptr); }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    const wchar_t* name_;
    std::optional<std::wstring> saved_;
};

// Every test installs the product for real and leaves no install behind; an install
// that was in this prefix before the suite is installed again afterwards, settings
// file and all.
class InstalledProductTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        previousDir_ = GetRegString(HKEY_LOCAL_MACHINE, kProductKey, kInstallDirValue);
        previousInstall_ = previousDir_ && (FileExists(UninstallerIn(*previousDir_)) ||
                                            FileExists(OlderUninstallerIn(*previousDir_)));
        if (previousInstall_) {
            previousSettings_ = ReadFileBytes(JoinPath(*previousDir_, L"dovuvo.dat"));
        }
    }

    static void TearDownTestSuite() {
        if (!previousInstall_) return;
        EXPECT_EQ(InstallInto(*previousDir_), 0u);
        if (previousSettings_) {
            EXPECT_TRUE(WriteFileBytes(JoinPath(*previousDir_, L"dovuvo.dat"), *previousSettings_));
        }
    }

    void SetUp() override {
        ASSERT_TRUE(FileExists(SetupPath()))
            << "the installer was not built (is makensis installed?)";
        // A product install that an earlier test or the run command left behind; one
        // whose uninstaller is gone (a run stopped half-way) goes by hand.
        if (RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) {
            std::optional<std::wstring> dir =
                GetRegString(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation");
            if (dir && (FileExists(UninstallerIn(*dir)) || FileExists(OlderUninstallerIn(*dir)))) {
                ASSERT_TRUE(RunQuietUninstall());
            } else {
                ASSERT_TRUE(DeleteRegTree(HKEY_LOCAL_MACHINE, kUninstallKey));
                ASSERT_TRUE(DeleteRegTree(HKEY_LOCAL_MACHINE, kProductKey));
            }
        }
        // One that an earlier failure left running could not be removed then.
        if (FileExists(InstalledScr())) DeleteFileW(InstalledScr().c_str());
        ASSERT_FALSE(FileExists(InstalledScr()));
    }

    void TearDown() override {
        if (RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) RunQuietUninstall();
    }

    static inline std::optional<std::wstring> previousDir_;
    static inline bool previousInstall_ = false;
    static inline std::optional<std::string> previousSettings_;
};

}  // namespace kivo::test

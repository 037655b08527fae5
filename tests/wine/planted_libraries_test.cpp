// Libraries planted in the install folder never run in a session. Windows looks for any
// library that is not on its known-libraries list beside the program first; under Wine,
// WINEDLLOVERRIDES "n,b" does the same for the names it lists. So with libraries named
// winmm, uxtheme, dwmapi and msimg32 put beside "Kivocom.exe" of a product installed by
// the real installer, and the programs started from that folder, none of them may load.
// CTest runs this with WINEDLLOVERRIDES native-first for those names.
//
// Left out: version.dll. Wine itself loads it from beside every program before the
// program's first instruction, which no program can prevent (Windows does not).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "installer_session.h"
#include "testlib/testlib.h"

namespace kivo {
namespace {

using test::JoinPath;
using test::Process;

constexpr const wchar_t* kPlanted[] = {L"winmm.dll", L"uxtheme.dll", L"dwmapi.dll", L"msimg32.dll"};
constexpr wchar_t kLogName[] = L"planted-dll-log.txt";
// The load order that tests/wine/CMakeLists.txt gives this test.
constexpr wchar_t kNativeFirst[] = L"winmm,uxtheme,dwmapi,msimg32=n,b";
// Generous: a busy 2-core machine under Wine.
constexpr DWORD kStartTimeoutMs = 20000;

// Sound on, so that the renderer asks for winmm as early as it can.
constexpr char kSoundOn[] = "20,255,128,0,1,0,0,1,10,0,1,0,255,128,0,0,0,-1\r\n";

class PlantedLibraryTest : public test::InstalledProductTest {
protected:
    void SetUp() override {
        wchar_t overrides[512] = {};
        GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 512);
        ASSERT_NE(std::wstring(overrides).find(kNativeFirst), std::wstring::npos)
            << "run it through CTest, which sets WINEDLLOVERRIDES to include "
            << test::ToUtf8(kNativeFirst) << "; Wine takes it from the Unix environment only";
        InstalledProductTest::SetUp();
        if (HasFatalFailure()) return;
        dir_ = root_.file(L"Kivo Duvizu2");
        ASSERT_EQ(test::InstallInto(dir_), 0u);
        for (const wchar_t* name : kPlanted) {
            ASSERT_TRUE(test::CopyFileTo(test::FixturePath(JoinPath(L"planted", name)),
                                         JoinPath(dir_, name)))
                << test::ToUtf8(name);
        }
        ASSERT_TRUE(test::WriteFileBytes(JoinPath(dir_, L"dovuvo.dat"), kSoundOn));
    }

    void TearDown() override {
        // Only what the product made stays, so that the uninstall takes the folder.
        for (const wchar_t* name : kPlanted) DeleteFileW(JoinPath(dir_, name).c_str());
        DeleteFileW(log().c_str());
        InstalledProductTest::TearDown();
    }

    std::wstring log() const { return JoinPath(dir_, kLogName); }
    std::string Loaded() const {
        std::optional<std::string> text = test::ReadFileBytes(log());
        return text ? *text : std::string();
    }

    // Waits for the show window of a renderer process and ends the show with a key.
    static void EndShowWithKey(Process& renderer) {
        HWND show = test::WaitForWindow(renderer.pid(), L"", L"KivocomShow", kStartTimeoutMs, true);
        ASSERT_NE(show, nullptr) << "no show window";
        // Long enough for the show to be under way, its sound opened or given up.
        EXPECT_FALSE(test::WaitExit(renderer, 1000)) << "the show ended by itself";
        test::PressKey(show, VK_SPACE);
        EXPECT_TRUE(test::WaitExit(renderer, kStartTimeoutMs)) << "the show did not end";
        EXPECT_EQ(test::ExitCode(renderer), 0u);
    }

    test::TempDir root_{L"Kivo planted"};
    std::wstring dir_;
};

// The control: a program without our protection, started from the folder, loads every
// planted library and each one logs it. Without this the test below could pass because
// the plant did not work.
TEST_F(PlantedLibraryTest, AnUnprotectedProgramLoadsThem) {
    const std::wstring probe = JoinPath(dir_, L"probe.exe");
    ASSERT_TRUE(test::CopyFileTo(test::FixturePath(L"dll_probe.exe"), probe));
    Process p = test::Start(probe, L"winmm.dll uxtheme.dll dwmapi.dll msimg32.dll", dir_);
    ASSERT_TRUE(p) << p.startError();
    EXPECT_TRUE(test::WaitExit(p, kStartTimeoutMs));
    EXPECT_EQ(test::ExitCode(p), 4u);
    const std::string loaded = Loaded();
    for (const wchar_t* name : kPlanted) {
        EXPECT_NE(loaded.find(test::ToUtf8(JoinPath(dir_, name)) + " loaded by"), std::string::npos)
            << test::ToUtf8(name) << " not logged; the log:\n"
            << loaded;
    }
    DeleteFileW(probe.c_str());
}

TEST_F(PlantedLibraryTest, NoneIsLoadedByASessionTheRendererOrTheSettings) {
    const std::wstring stats = root_.file(L"stats.txt");
    test::EnvScope statsTo(L"KIVO_RENDERER_STATS", stats);
    {
        SCOPED_TRACE("a /S session, ended by a key");
        Process saver = test::Start(test::InstalledScr(), L"/S", dir_);
        ASSERT_TRUE(saver) << saver.startError();
        const DWORD pid = test::WaitForProcessStart(L"Kivocom.exe", kStartTimeoutMs);
        ASSERT_NE(pid, 0u) << "no renderer started";
        Process renderer = test::Attach(pid);
        EndShowWithKey(renderer);
        if (test::IsRunning(renderer)) test::TerminateProcessById(pid);
        EXPECT_TRUE(test::WaitExit(saver, kStartTimeoutMs)) << "the screen saver did not end";
    }
    {
        SCOPED_TRACE("Kivocom.exe started directly");
        DeleteFileW(stats.c_str());
        Process renderer = test::Start(JoinPath(dir_, L"Kivocom.exe"), L"", dir_);
        ASSERT_TRUE(renderer) << renderer.startError();
        EndShowWithKey(renderer);
        // The show found the system's winmm: without a sound device here it stays silent,
        // but it got as far as asking for one.
        std::optional<std::string> text;
        test::WaitUntil([&] { return (text = test::ReadFileBytes(stats)).has_value(); });
        ASSERT_TRUE(text.has_value()) << "no diagnostic file";
        EXPECT_TRUE(text->find("sound=opened") != std::string::npos ||
                    text->find("sound=unavailable: no sound device") != std::string::npos)
            << *text;
    }
    {
        SCOPED_TRACE("the settings dialog, opened and closed");
        Process settings = test::Start(test::InstalledScr(), L"/c", dir_);
        ASSERT_TRUE(settings) << settings.startError();
        HWND dialog =
            test::WaitForWindow(settings.pid(), L"Kivo Dovuvo", L"", kStartTimeoutMs, true);
        ASSERT_NE(dialog, nullptr);
        HWND cancel = test::FindControl(dialog, L"Button", L"Cancel");
        ASSERT_NE(cancel, nullptr);
        test::Click(cancel);
        EXPECT_TRUE(test::WaitExit(settings, kStartTimeoutMs));
    }
    EXPECT_EQ(Loaded(), "") << "planted libraries were loaded";
}

}  // namespace
}  // namespace kivo

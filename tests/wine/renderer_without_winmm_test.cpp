// Kivocom.exe loads winmm.dll at run time, from the system folder only; without it the
// show runs silent, and that is no error. CTest runs this with winmm disabled
// (WINEDLLOVERRIDES "winmm=", which Wine reads from the Unix environment only).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testlib/testlib.h"

namespace kivo {
namespace {

// Generous: a busy 2-core machine under Wine.
constexpr DWORD kTimeoutMs = 20000;

TEST(RendererWithoutWinmm, TheShowRunsSilentAndEndsCleanly) {
    wchar_t overrides[512] = {};
    GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 512);
    ASSERT_NE(std::wstring(overrides).find(L"winmm="), std::wstring::npos)
        << "run it through CTest, which disables winmm in WINEDLLOVERRIDES";
    ASSERT_EQ(LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), nullptr)
        << "winmm is still there";

    test::TempDir install(L"kivocom without winmm");
    const std::wstring exe = install.file(L"Kivocom.exe");
    ASSERT_TRUE(test::CopyFileTo(test::JoinPath(test::ProductDir(), L"Kivocom.exe"), exe));
    // Sound on, with comets enough to land and ask for their sounds.
    ASSERT_TRUE(test::WriteFileBytes(install.file(L"dovuvo.dat"),
                                     "20,255,128,0,1,0,0,1,10,0,1,0,255,128,0,0,0,-1\r\n"));
    const std::wstring stats = install.file(L"stats.txt");
    ASSERT_TRUE(SetEnvironmentVariableW(L"KIVO_RENDERER_STATS", stats.c_str()));

    test::Process renderer = test::Start(exe, L"", install.path());
    SetEnvironmentVariableW(L"KIVO_RENDERER_STATS", nullptr);
    ASSERT_TRUE(renderer) << renderer.startError();
    HWND show = test::WaitForWindow(renderer.pid(), L"", L"KivocomShow", kTimeoutMs, true);
    ASSERT_NE(show, nullptr) << "no show window";
    EXPECT_FALSE(test::WaitExit(renderer, 2000)) << "the show ended by itself";
    EXPECT_EQ(test::WaitForMessageBox(renderer.pid(), 0), nullptr) << "it reported an error";
    test::PressKey(show, VK_SPACE);
    ASSERT_TRUE(test::WaitExit(renderer, kTimeoutMs)) << "the show did not end";
    EXPECT_EQ(test::ExitCode(renderer), 0u);

    std::optional<std::string> text;
    test::WaitUntil([&] { return (text = test::ReadFileBytes(stats)).has_value(); }, kTimeoutMs);
    ASSERT_TRUE(text.has_value()) << "no diagnostic file";
    EXPECT_NE(text->find("sound=unavailable: no winmm.dll in the system folder"), std::string::npos)
        << *text;
}

}  // namespace
}  // namespace kivo

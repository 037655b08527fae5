// The installer puts the renderer of the system's own architecture under the one name
// "Kivocom.exe": the x64 build on x64 Windows, the x86 build elsewhere; and the 32-bit
// screen saver starts whichever it is. CTest runs this in the 32-bit prefix, and
// scripts/test.sh runs the same program in a 64-bit prefix too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "installer_session.h"
#include "testlib/testlib.h"

namespace kivo {
namespace {

using test::JoinPath;
using test::Process;

constexpr DWORD kTimeoutMs = 20000;

// The machine field of a PE file's header; 0 when the file is no PE program.
uint16_t PeMachine(const std::wstring& path) {
    const std::optional<std::string> bytes = test::ReadFileBytes(path);
    if (!bytes || bytes->size() < 0x40 || bytes->compare(0, 2, "MZ") != 0) return 0;
    uint32_t offset = 0;
    std::memcpy(&offset, bytes->data() + 0x3c, sizeof offset);
    if (offset > bytes->size() - 6 || bytes->compare(offset, 4, std::string("PE\0\0", 4)) != 0)
        return 0;
    uint16_t machine = 0;
    std::memcpy(&machine, bytes->data() + offset + 4, sizeof machine);
    return machine;
}

// The machine this Windows runs natively, and whether this (32-bit) test runs under
// WOW64, where "system32" means SysWOW64 unless it is asked for as "Sysnative".
struct Machines {
    USHORT process = IMAGE_FILE_MACHINE_UNKNOWN;
    USHORT native = IMAGE_FILE_MACHINE_UNKNOWN;
};

Machines MachinesOf(HANDLE process) {
    Machines m;
    EXPECT_TRUE(IsWow64Process2(process, &m.process, &m.native)) << GetLastError();
    return m;
}

// The installed screen saver as this process can reach it: the installer writes it
// into the real system folder.
std::wstring InstalledScrFromHere() {
    if (MachinesOf(GetCurrentProcess()).process == IMAGE_FILE_MACHINE_UNKNOWN) {
        return test::InstalledScr();
    }
    wchar_t windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    return JoinPath(std::wstring(windows, n), L"Sysnative\\Kivo Duvizu2.scr");
}

class InstallerArchTest : public test::InstalledProductTest {
protected:
    test::TempDir root_{L"Kivo setup arch"};
};

TEST_F(InstallerArchTest, InstallsTheRendererOfTheSystemsArchitectureAndTheSaverStartsIt) {
    const Machines here = MachinesOf(GetCurrentProcess());
    const uint16_t expected = here.native == IMAGE_FILE_MACHINE_AMD64 ? IMAGE_FILE_MACHINE_AMD64
                                                                      : IMAGE_FILE_MACHINE_I386;
    std::printf("[ figure ] native machine 0x%04x, installer should pick 0x%04x\n", here.native,
                expected);

    const std::wstring dir = root_.file(L"Kivo Duvizu2");
    ASSERT_EQ(test::InstallInto(dir), 0u);
    const std::wstring renderer = JoinPath(dir, L"Kivocom.exe");
    EXPECT_EQ(PeMachine(renderer), expected) << "installed " << test::ToUtf8(renderer);
    // The 32-bit launcher, whichever renderer comes with it.
    const std::wstring scr = InstalledScrFromHere();
    EXPECT_EQ(PeMachine(scr), IMAGE_FILE_MACHINE_I386) << test::ToUtf8(scr);

    // A short first-run show, started the way the system starts the screen saver.
    ASSERT_TRUE(test::WriteFileBytes(JoinPath(dir, L"dovuvo.dat"),
                                     "1,255,128,0,1,0,0,0,1,0,1,0,255,128,0,0,0,-1\r\n"));
    {
        Process session = test::Start(scr, L"/S");
        ASSERT_TRUE(session) << session.startError();
        const DWORD pid = test::WaitForProcessStart(L"Kivocom.exe", kTimeoutMs);
        ASSERT_NE(pid, 0u) << "the screen saver started no renderer";
        Process shown = test::Attach(pid);
        struct EndRenderer {
            DWORD pid;
            ~EndRenderer() { test::TerminateProcessById(pid); }  // a no-op once it has ended
        } cleanup{pid};
        ASSERT_TRUE(shown);
        // It runs as what it is: not under WOW64 when it is the x64 build.
        const Machines its = MachinesOf(shown.handle());
        EXPECT_EQ(its.process == IMAGE_FILE_MACHINE_UNKNOWN ? its.native : its.process, expected);
        HWND show = test::WaitForWindow(pid, L"", L"KivocomShow", kTimeoutMs, true);
        ASSERT_NE(show, nullptr) << "no show window";
        test::PressKey(show, VK_SPACE);
        EXPECT_TRUE(test::WaitExit(shown, kTimeoutMs)) << "the show did not end";
        EXPECT_EQ(test::ExitCode(shown), 0u);
        EXPECT_TRUE(test::WaitExit(session, kTimeoutMs)) << "the screen saver outlived the show";
    }

    DeleteFileW(JoinPath(dir, L"BG.BMP").c_str());
    ASSERT_TRUE(test::RunQuietUninstall());
    EXPECT_FALSE(test::DirExists(dir));
}

}  // namespace
}  // namespace kivo

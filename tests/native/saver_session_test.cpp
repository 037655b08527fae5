// The screen-saver session's portable rules: file paths built from the install
// directory, the renderer's command line, the snapshot's size, the cursor
// watch's decision and the error reports.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/command_line.h"
#include "saver/session.h"
#include "settings/install_dir.h"
#include "settings/install_folder.h"

namespace kivo::saver {
namespace {

TEST(SessionPaths, AppendNamesWithoutTouchingTheDirectory) {
    // Every file of the install folder is joined the same way, so the programs
    // look for each one in the same place, also with an empty folder.
    struct Case {
        const wchar_t* dir;
        const wchar_t* snapshot;
        const wchar_t* renderer;
        const wchar_t* settings;
    } cases[] = {
        {L"C:\\Apps\\Dovuvo", L"C:\\Apps\\Dovuvo\\BG.BMP", L"C:\\Apps\\Dovuvo\\Kivocom.exe",
         L"C:\\Apps\\Dovuvo\\dovuvo.dat"},
        // A trailing separator is kept: the doubled one is harmless to the platform.
        {L"C:\\Apps\\Dovuvo\\", L"C:\\Apps\\Dovuvo\\\\BG.BMP", L"C:\\Apps\\Dovuvo\\\\Kivocom.exe",
         L"C:\\Apps\\Dovuvo\\\\dovuvo.dat"},
        {L"C:\\Program Files\\Kivo", L"C:\\Program Files\\Kivo\\BG.BMP",
         L"C:\\Program Files\\Kivo\\Kivocom.exe", L"C:\\Program Files\\Kivo\\dovuvo.dat"},
        {L"\\\\server\\share\\k\u00e4lte", L"\\\\server\\share\\k\u00e4lte\\BG.BMP",
         L"\\\\server\\share\\k\u00e4lte\\Kivocom.exe",
         L"\\\\server\\share\\k\u00e4lte\\dovuvo.dat"},
        // No folder: the root of the current drive, for every file alike.
        {L"", L"\\BG.BMP", L"\\Kivocom.exe", L"\\dovuvo.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dir of " << std::wstring(c.dir).size() << " chars");
        EXPECT_EQ(settings::SnapshotPath(c.dir), c.snapshot);
        EXPECT_EQ(settings::RendererPath(c.dir), c.renderer);
        EXPECT_EQ(settings::SettingsFilePath(c.dir), c.settings);
    }
}

TEST(SessionPaths, OnlyANonBlankDirectoryIsUsable) {
    EXPECT_FALSE(settings::IsUsableInstallDir(L""));
    EXPECT_FALSE(settings::IsUsableInstallDir(L"   "));
    EXPECT_FALSE(settings::IsUsableInstallDir(L" \t "));
    EXPECT_TRUE(settings::IsUsableInstallDir(L"C:\\Kivo"));
    EXPECT_TRUE(settings::IsUsableInstallDir(L" C:\\Kivo "));
    EXPECT_TRUE(settings::IsUsableInstallDir(L"relative"));
}

TEST(RendererCommandLine, StartsExactlyThePathWithNoArguments) {
    // The system finds the program in a command line by the rule our own start-up uses
    // (ArgumentPart): spaces must not split the path, so C:\Program Files\Kivo never runs
    // C:\Program.exe, and nothing may follow it.
    for (const wchar_t* path : {
             L"C:\\Program Files\\Kivo\\Kivocom.exe",
             L"\\Kivocom.exe",
             L"C:\\K\\\\Kivocom.exe",  // a doubled separator before the name
             L"C:\\two  spaces\\ leading\\Kivocom.exe",
             L"\\\\server\\share\\k\u00e4lte\\Kivocom.exe",
         }) {
        SCOPED_TRACE(testing::Message() << "path of " << std::wstring(path).size() << " chars");
        const std::wstring line = RendererCommandLine(path);
        const std::wstring_view arguments = app::ArgumentPart(line);
        EXPECT_TRUE(arguments.empty());
        // The program part is everything before the arguments, blanks and quotes aside.
        std::wstring program = line.substr(0, static_cast<size_t>(arguments.data() - line.data()));
        while (!program.empty() && program.back() == L' ') program.pop_back();
        ASSERT_GE(program.size(), 2u);
        EXPECT_EQ(program.front(), L'"');
        EXPECT_EQ(program.back(), L'"');
        EXPECT_EQ(program.substr(1, program.size() - 2), path);
    }
}

TEST(SnapshotSize, HoldsTheWholeScreenWithAtMostTenPixelsToSpare) {
    // The screen is copied to the picture's top-left corner, so every screen pixel must fit;
    // the renderer takes a picture up to 10 pixels larger each way.
    constexpr int kMostSpare = 10;
    struct Case {
        int w, h;
    } cases[] = {{1024, 768}, {1920, 1080}, {1, 1}, {3840, 2160}, {800, 1280}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const auto size = settings::SnapshotSize(c.w, c.h);
        ASSERT_TRUE(size.has_value());
        EXPECT_GE(size->width, c.w);
        EXPECT_LE(size->width, c.w + kMostSpare);
        EXPECT_GE(size->height, c.h);
        EXPECT_LE(size->height, c.h + kMostSpare);
    }
    // A failed metrics call gives no picture rather than a 10 x 10 one.
    EXPECT_FALSE(settings::SnapshotSize(0, 768));
    EXPECT_FALSE(settings::SnapshotSize(1024, 0));
    EXPECT_FALSE(settings::SnapshotSize(-5, -5));
}

TEST(CursorWatch, EndsOnTheFirstExactDifferenceOnEitherAxis) {
    const CursorPoint start{300, 200};
    struct Case {
        const char* what;
        CursorPoint reading;
        bool ends;
    } cases[] = {
        {"unmoved", {300, 200}, false},
        {"one pixel right", {301, 200}, true},
        {"one pixel left", {299, 200}, true},
        {"one pixel down", {300, 201}, true},
        {"one pixel up", {300, 199}, true},
        {"both axes", {0, 0}, true},
        {"far negative (a monitor left of the primary)", {-1920, 200}, true},
        {"extreme values", {INT32_MIN, INT32_MAX}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CursorPoint buffer = start;
        EXPECT_EQ(CursorWatchTick(start, buffer, c.reading), c.ends);
        EXPECT_EQ(buffer.x, c.reading.x);
        EXPECT_EQ(buffer.y, c.reading.y);
    }
}

TEST(CursorWatch, AFailedReadKeepsTheBufferAndNeverEndsBySelf) {
    const CursorPoint start{300, 200};
    CursorPoint buffer = start;
    // Failed reads at the start position: the buffer still holds it.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(CursorWatchTick(start, buffer, std::nullopt));
    EXPECT_EQ(buffer.x, 300);
    EXPECT_EQ(buffer.y, 200);
    // A move away and back between two ticks is not seen.
    EXPECT_FALSE(CursorWatchTick(start, buffer, CursorPoint{300, 200}));
    // The reference stays the start position, not the last reading.
    EXPECT_TRUE(CursorWatchTick(start, buffer, CursorPoint{305, 200}));
    EXPECT_TRUE(CursorWatchTick(start, buffer, std::nullopt));  // buffer still says moved
}

TEST(CursorWatch, AFailedStartReadingCountsFromTheOrigin) {
    // Start-up could not read the cursor: start and buffer are both (0, 0).
    const CursorPoint start{};
    CursorPoint buffer{};
    EXPECT_FALSE(CursorWatchTick(start, buffer, std::nullopt));
    EXPECT_FALSE(CursorWatchTick(start, buffer, CursorPoint{0, 0}));
    EXPECT_TRUE(CursorWatchTick(start, buffer, CursorPoint{512, 384}));
}

bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

TEST(SessionReports, NotInstalledNamesTheKeyAndValue) {
    const Report r = NotInstalledReport();
    EXPECT_EQ(r.number, forms::kErrNotInstalled);
    EXPECT_TRUE(Contains(r.description, L"not installed"));
    EXPECT_TRUE(Contains(r.description, L"HKEY_LOCAL_MACHINE\\Software\\kivocom"));
    EXPECT_TRUE(Contains(r.description, L"\"Install_Dir\""));
    EXPECT_TRUE(Contains(r.description, L"missing or empty"));
}

TEST(SessionReports, SnapshotFailuresNameThePathAndTheReason) {
    const std::wstring path = L"C:\\Program Files\\Kivo\\BG.BMP";
    struct Case {
        const char* what;
        uint32_t error;
        bool readOnly;
        forms::ErrorNumber number;
        const wchar_t* mentions;
    } cases[] = {
        {"missing directory", win32_error::kPathNotFound, false, forms::kErrPathNotFound,
         L"Path not found"},
        {"bad name", win32_error::kInvalidName, false, forms::kErrPathNotFound, L"Path not found"},
        {"read-only BG.BMP", win32_error::kAccessDenied, true, forms::kErrPermissionDenied,
         L"read-only"},
        {"no write access", win32_error::kAccessDenied, false, forms::kErrPermissionDenied,
         L"Permission denied"},
        {"file in use", win32_error::kSharingViolation, false, forms::kErrPermissionDenied,
         L"Permission denied"},
        {"disk full", 112, false, forms::kErrCannotSave,
         L"The desktop snapshot could not be saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Report r = SnapshotReport(path, c.error, L"the system's words", c.readOnly);
        EXPECT_EQ(r.number, c.number);
        EXPECT_TRUE(Contains(r.description, L"\"" + path + L"\"")) << r.description.size();
        EXPECT_TRUE(Contains(r.description, c.mentions));
        if (!c.readOnly) {
            EXPECT_TRUE(Contains(r.description, L"(the system's words)"));
        }
    }
    // A placeholder in the platform's wording is not shown as it is.
    const Report bad =
        RendererReport(L"C:\\K\\Kivocom.exe", win32_error::kBadExeFormat, L"Bad EXE format for %1");
    EXPECT_FALSE(Contains(bad.description, L"%1"));
    EXPECT_TRUE(Contains(bad.description, L"Bad EXE format"));
    // No platform wording: no empty brackets.
    EXPECT_FALSE(Contains(SnapshotReport(path, 112, L"", false).description, L"()"));
}

TEST(SessionReports, RendererFailuresNameThePathAndTheReason) {
    const std::wstring path = L"C:\\Kivo\\Kivocom.exe";
    struct Case {
        uint32_t error;
        forms::ErrorNumber number;
        const wchar_t* mentions;
    } cases[] = {
        {win32_error::kFileNotFound, forms::kErrFileNotFound, L"File not found"},
        {win32_error::kPathNotFound, forms::kErrPathNotFound, L"Path not found"},
        {win32_error::kAccessDenied, forms::kErrPermissionDenied, L"Permission denied"},
        {win32_error::kBadExeFormat, forms::kErrCannotStart, L"not a program"},
        {win32_error::kExeMachineTypeMismatch, forms::kErrCannotStart, L"not a program"},
        {1455, forms::kErrCannotStart, L"The renderer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const Report r = RendererReport(path, c.error, L"why");
        EXPECT_EQ(r.number, c.number);
        EXPECT_TRUE(Contains(r.description, L"\"C:\\Kivo\\Kivocom.exe\""));
        EXPECT_TRUE(Contains(r.description, c.mentions));
        EXPECT_TRUE(Contains(r.description, L"(why)"));
    }
}

}  // namespace
}  // namespace kivo::saver

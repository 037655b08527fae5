// The Win32 leaf both programs share: a file written whole or not at all, the
// system's error texts, and the DIB section the snapshot and the show draw in.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testlib/testlib.h"
#include "win32/dib_section_win32.h"
#include "win32/error_text_win32.h"
#include "win32/replace_file_win32.h"

namespace kivo::win32 {
namespace {

// Names in a folder, sorted.
std::vector<std::wstring> Listing(const std::wstring& dir) {
    // Returns an empty listing when FindFirstFileW fails, for example on a missing folder;
    // FindClose is reached only on the success path.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    // The "*" pattern also matches "." and "..", which are filtered out below.
    HANDLE find = FindFirstFileW(test::JoinPath(dir, L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // Sorted so that two listings compare equal whatever order the file system returns the names
    // in.
    std::sort(names.begin(), names.end());
    return names;
}

// Passes the string's own size, so the empty case writes zero bytes rather than being skipped;
// only the durable option is set.
ReplaceResult Replace(const std::wstring& path, const std::string& bytes, bool durable) {
    return ReplaceFileWith(path, bytes.data(), bytes.size(), {.durable = durable});
}

// Every case runs with durable off and on; a success must leave exactly the new bytes in
// target.dat and nothing else in the folder, so the temporary file must be gone. The 5000-byte old
// file tests that "short" does not keep a tail of x's, and 3 << 20 is 3,145,728 bytes.
TEST(ReplaceFileWith, LandsWholeAndLeavesNothingElse) {
    const struct {
        const char* what;
        std::optional<std::string> old;
        std::string content;
    } cases[] = {
        {"no old file", std::nullopt, "new\r\n"},
        {"a longer old file", std::string(5000, 'x'), "short"},
        {"a shorter old file", "old", std::string(3 << 20, 'k')},
        {"nothing to write", "old", ""},
    };
    for (bool durable : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (durable ? ", durable" : ""));
            // A fresh folder per case, so the listing check sees only this case's files.
            test::TempDir dir(L"leaf replace");
            const std::wstring path = dir.file(L"target.dat");
            if (c.old) {
                ASSERT_TRUE(test::WriteFileBytes(path, *c.old));
            }
            const ReplaceResult r = Replace(path, c.content, durable);
            // Streaming r.error puts the Win32 code into the failure message.
            EXPECT_TRUE(r.ok()) << r.error;
            EXPECT_EQ(r.error, 0u);
            EXPECT_EQ(test::ReadFileBytes(path), c.content);
            EXPECT_EQ(Listing(dir.path()), std::vector<std::wstring>{L"target.dat"});
        }
    }
}

// Each case puts an obstacle in the way; the old file (if any) stays as it
// was, and the temporary file is gone.
TEST(ReplaceFileWith, AFailedStepKeepsTheOldFileAndLeavesNoTemporaryFile) {
    // Each case gives whether an old file is written first, an arrange function that sets up the
    // obstacle and returns its undo, the step expected to fail, the codes accepted for it, and the
    // keepReadOnly option.
    const struct {
        const char* what;
        bool oldFile;
        std::function<std::function<void()>(const std::wstring& path)> arrange;
        ReplaceStep failed;
        std::vector<DWORD> errors;  // any of these
        bool keepReadOnly = false;
    } cases[] = {
        {"the folder is missing",
         false,
         [](const std::wstring&) { return std::function<void()>([] {}); },
         ReplaceStep::Create,
         {ERROR_PATH_NOT_FOUND}},
        {"another program holds the old file without sharing",
         true,
         [](const std::wstring& path) {
             // Held by a shared pointer so the copyable std::function can capture it, and undo can
             // release the lock by resetting it.
             auto lock = std::make_shared<test::FileLock>(path);
             EXPECT_TRUE(lock->locked());
             return std::function<void()>([lock]() mutable { lock.reset(); });
         },
         ReplaceStep::Replace,
         {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}},
        {"the name is taken by a folder",
         false,
         [](const std::wstring& path) {
             // A folder at the target name: the temporary file can be made beside it, but it
             // cannot be moved into its place.
             EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
             return std::function<void()>([path] { RemoveDirectoryW(path.c_str()); });
         },
         ReplaceStep::Replace,
         {ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS, ERROR_FILE_EXISTS}},
        // Refused before anything is written, although Wine's move would
        // replace it.
        {"the old file is read-only and kept so",
         true,
         [](const std::wstring& path) {
             // With keepReadOnly set in this case, ReplaceFileWith must refuse at the ReadOnly
             // step.
             EXPECT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
             return std::function<void()>(
                 [path] { SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL); });
         },
         ReplaceStep::ReadOnly,
         {ERROR_ACCESS_DENIED},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir(L"leaf fail");
        // Only the Create case points into a "missing" subfolder that is never made, so creating
        // the temporary file there must fail with ERROR_PATH_NOT_FOUND.
        const std::wstring folder =
            c.failed == ReplaceStep::Create ? dir.file(L"missing") : dir.path();
        const std::wstring path = test::JoinPath(folder, L"target.dat");
        if (c.oldFile) {
            ASSERT_TRUE(test::WriteFileBytes(path, "old content"));
        }
        {
            // The listing is taken after arrange, so the folder made by that case already counts;
            // an equal listing after the call shows that no temporary file was left.
            const std::function<void()> undo = c.arrange(path);
            const std::vector<std::wstring> before = Listing(dir.path());
            // 11 is the length of "new content".
            const ReplaceResult r = ReplaceFileWith(
                path, "new content", 11, {.durable = true, .keepReadOnly = c.keepReadOnly});
            EXPECT_FALSE(r.ok());
            EXPECT_EQ(r.failed, c.failed);
            // Passes when r.error is any one of the case's accepted codes.
            EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), r.error), c.errors.end())
                << r.error;
            EXPECT_EQ(Listing(dir.path()), before);
            // Undo runs before the old content is read back; the lock would otherwise stop the
            // read.
            undo();
        }
        if (c.oldFile) {
            EXPECT_EQ(test::ReadFileBytes(path), std::optional<std::string>("old content"));
        }
        // A failed call must not have created the missing folder.
        EXPECT_FALSE(test::DirExists(dir.file(L"missing")));
    }
}

// A temporary name that another file already has is never written over: the
// next name is tried.
TEST(ReplaceFileWith, NamesTakenByOtherFilesAreSkippedAndKept) {
    test::TempDir dir(L"leaf names");
    const std::wstring path = dir.file(L"target.dat");
    // The names are "<path>.~<pid>-<save number>-<attempt>.tmp": learn the
    // next save number from one name, then take the first three names the
    // next save will try.
    const std::wstring probe = TemporaryNameBeside(path, 0);
    unsigned pid = 0, number = 0, attempt = 0;
    // The fields after the path are read as hex; all three must be parsed for the names below to
    // be built right.
    ASSERT_EQ(std::swscanf(probe.c_str() + path.size(), L".~%x-%x-%x.tmp", &pid, &number, &attempt),
              3)
        << test::ToUtf8(probe);
    EXPECT_EQ(pid, GetCurrentProcessId());
    std::vector<std::wstring> taken;
    for (unsigned a = 0; a < 3; ++a) {
        wchar_t suffix[64];
        // For attempt a the save number is number + 1 + a, so if the probe read number 7, the
        // names taken end in "-8-0", "-9-1" and "-a-2".
        std::swprintf(suffix, 64, L".~%x-%x-%x.tmp", pid, number + 1 + a, a);
        taken.push_back(path + suffix);
        ASSERT_TRUE(test::WriteFileBytes(taken.back(), "someone else's"));
    }
    const ReplaceResult r = Replace(path, "ours", false);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(test::ReadFileBytes(path), std::optional<std::string>("ours"));
    for (const std::wstring& other : taken) {
        EXPECT_EQ(test::ReadFileBytes(other), std::optional<std::string>("someone else's"));
    }
    // Four entries: the target and the three untouched files, so the temporary file that was used
    // is gone.
    EXPECT_EQ(Listing(dir.path()).size(), 4u);
}

// Two calls with the same attempt must still give different names, and each name must start with
// the path plus ".~", end in ".tmp" and stay in the target's folder.
TEST(ReplaceFileWith, TemporaryNamesLieBesideTheTargetAndDiffer) {
    const std::wstring path = L"C:\\Program Files\\Kivo Duvizu2\\BG.BMP";
    const std::wstring first = TemporaryNameBeside(path, 0);
    const std::wstring second = TemporaryNameBeside(path, 0);
    for (const std::wstring& name : {first, second}) {
        SCOPED_TRACE(test::ToUtf8(name));
        EXPECT_EQ(name.rfind(path + L".~", 0), 0u);
        // Searching from path.size() looks only at the added suffix, so a separator there would
        // mean another folder.
        EXPECT_EQ(name.find_first_of(L"\\/", path.size()), std::wstring::npos);
        EXPECT_EQ(name.substr(name.size() - 4), L".tmp");
    }
    EXPECT_NE(first, second);
}

// For each code, both forms must be one line with no trailing space; the dropped form must also
// have no trailing full stop, and the kept form must be the dropped form followed only by dots and
// spaces.
TEST(ErrorText, OneLineWithOrWithoutItsFullStopOrTheFallback) {
    for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                       ERROR_SHARING_VIOLATION, ERROR_DISK_FULL}) {
        SCOPED_TRACE(code);
        const std::wstring kept = ErrorText(code, L"no text");
        const std::wstring dropped = ErrorText(code, L"no text", TextEnd::DropFullStop);
        ASSERT_FALSE(dropped.empty());
        EXPECT_EQ(kept.find_first_of(L"\r\n"), std::wstring::npos);
        EXPECT_NE(kept.back(), L' ');
        EXPECT_NE(dropped.back(), L'.');
        EXPECT_NE(dropped.back(), L' ');
        // Only the end differs.
        EXPECT_EQ(kept.rfind(dropped, 0), 0u);
        EXPECT_EQ(kept.find_first_not_of(L". ", dropped.size()), std::wstring::npos);
    }
    // A code the system has no text for gives the caller's fallback, as it is.
    EXPECT_EQ(ErrorText(0x2000ABCDu, L""), L"");
    EXPECT_EQ(ErrorText(0x2000ABCDu, L"system error 536914893."), L"system error 536914893.");
    EXPECT_EQ(ErrorText(0x2000ABCDu, L"Unknown error", TextEnd::DropFullStop), L"Unknown error");
}

// A 3x2 surface whose dc and bits are usable, with every pixel black; only the low 24 bits are
// checked, since the top byte is not part of the colour.
TEST(DibSection, TopDownBlackPixelsThatGdiSees) {
    DibSection dib;
    ASSERT_TRUE(dib.Create(3, 2));
    ASSERT_NE(dib.dc(), nullptr);
    ASSERT_NE(dib.bits(), nullptr);
    EXPECT_EQ(dib.width(), 3);
    EXPECT_EQ(dib.height(), 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dib.bits()[i] & 0x00FFFFFFu, 0u) << i;

    // Rows are packed, the top row first, blue in the lowest byte.
    dib.bits()[1] = 0x00112233u;      // (1, 0)
    // The index is y * width + x, so (2, 1) is 1 * 3 + 2 = 5.
    dib.bits()[3 + 2] = 0x00AABBCCu;  // (2, 1)
    // GetPixel gives a COLORREF with red lowest, so 0x00112233 in the DIB, with red in bits 16 to
    // 23, reads back as RGB(0x11, 0x22, 0x33).
    EXPECT_EQ(GetPixel(dib.dc(), 1, 0), RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(GetPixel(dib.dc(), 2, 1), RGB(0xAA, 0xBB, 0xCC));

    // What GDI draws lands in the pixels.
    DibSection copy;
    ASSERT_TRUE(copy.Create(3, 2));
    ASSERT_TRUE(BitBlt(copy.dc(), 0, 0, 3, 2, dib.dc(), 0, 0, SRCCOPY));
    // Makes the batched BitBlt finish before the copy's bits are read directly.
    GdiFlush();
    EXPECT_EQ(copy.bits()[1] & 0x00FFFFFFu, 0x00112233u);
    EXPECT_EQ(copy.bits()[5] & 0x00FFFFFFu, 0x00AABBCCu);
}

// A failed Create on a surface that already exists must drop the earlier 4x4 one, resetting the
// dc, bits and size; each size tried has a zero or negative side.
TEST(DibSection, ASizeWithoutPixelsLeavesNoSurface) {
    DibSection dib;
    ASSERT_TRUE(dib.Create(4, 4));
    for (const auto& size : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-3, 5}}) {
        SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
        EXPECT_FALSE(dib.Create(size.first, size.second));
        EXPECT_EQ(dib.dc(), nullptr);
        EXPECT_EQ(dib.bits(), nullptr);
        EXPECT_EQ(dib.width(), 0);
        EXPECT_EQ(dib.height(), 0);
    }
}

}  // namespace
}  // namespace kivo::win32

// The settings file on disk: the save replaces the old file whole or not at
// all and never leaves its temporary file behind; the read shares the file
// and always lets it go.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "settings/settings_io_win32.h"
#include "testlib/testlib.h"
#include "win32/error_text_win32.h"

namespace kivo::settings {
namespace {

std::string Narrow(const std::wstring& w) {
    std::string out;
    for (wchar_t c : w) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

void WriteRaw(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << Narrow(path);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
    ASSERT_TRUE(CloseHandle(h));
}

std::optional<std::string> ReadRaw(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string out;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    return out;
}

// A fresh directory per test, removed with everything in it afterwards.
class SettingsDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t base[MAX_PATH];
        ASSERT_NE(GetTempPathW(MAX_PATH, base), 0u);
        static int serial = 0;
        dir_ = std::wstring(base) + L"kivo-settings-" + std::to_wstring(GetCurrentProcessId()) +
               L"-" + std::to_wstring(serial++);
        RemoveTree(dir_);  // left by an earlier run that died, whose process id Wine reuses
        ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr)) << GetLastError();
        path_ = SettingsFilePath(dir_);
    }

    void TearDown() override { RemoveTree(dir_); }

    static void RemoveTree(const std::wstring& dir) {
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring full = dir + L"\\" + name;
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(full);
                } else {
                    DeleteFileW(full.c_str());
                }
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        RemoveDirectoryW(dir.c_str());
    }

    // Names in the test directory, sorted.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((dir_ + L"\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") names.push_back(Narrow(name));
        } while (FindNextFileW(find, &found));
        FindClose(find);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::wstring dir_;
    std::wstring path_;
};

SettingsRecord SomeRecord() {
    SettingsRecord r;
    r.DozodCount = 42;
    r.TrailColor = 0x00102030;
    r.MarksSeconds = 360;
    r.Sound = 2;
    r.ResolutionIndex = 3;
    return r;
}

TEST(SettingsPath, JoinedAsIs) {
    EXPECT_EQ(SettingsFilePath(L""), L"\\dovuvo.dat");
    EXPECT_EQ(SettingsFilePath(L"C:\\Program Files\\Kivo"), L"C:\\Program Files\\Kivo\\dovuvo.dat");
    EXPECT_EQ(SettingsFilePath(L"C:\\Kivo\\"), L"C:\\Kivo\\\\dovuvo.dat");
}

TEST_F(SettingsDiskTest, SaveLandsWholeAndLeavesNothingElse) {
    const struct {
        const char* name;
        std::optional<std::string> old;
    } cases[] = {
        {"no old file", std::nullopt},
        {"longer old file", std::string(5000, 'x') + "\r\n"},
        {"old file that failed to load", "1,2,3\r\n"},
        {"same content", WriteSettings(SomeRecord())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(path_.c_str());
        if (c.old) WriteRaw(path_, *c.old);
        const SaveResult saved = SaveSettingsFile(path_, SomeRecord());
        ASSERT_TRUE(saved.ok) << Narrow(saved.message);
        EXPECT_EQ(saved.error, 0u);
        EXPECT_EQ(saved.path, path_);
        EXPECT_EQ(ReadRaw(path_), WriteSettings(SomeRecord()));
        EXPECT_EQ(Listing(), std::vector<std::string>{"dovuvo.dat"});
    }
    // What was saved loads back as the same record.
    const ReadFileResult read = ReadSettingsFile(path_);
    ASSERT_EQ(read.status, ReadFileStatus::Ok) << Narrow(read.message);
    const LoadResult loaded = ReadSettings(read.bytes);
    ASSERT_EQ(loaded.status, LoadStatus::Ok) << loaded.why;
    EXPECT_EQ(loaded.record, SomeRecord());
}

// Each case sets up a way for the save to fail and returns a clean-up step.
// These all fail under Wine 8 as well as on Windows. A directory with the
// read-only attribute is not among them: neither Windows nor Wine stops file
// creation for that attribute, and permission bits do not bind a root user.
TEST_F(SettingsDiskTest, FailedSaveKeepsOldFileAndLeavesNoTempFile) {
    const std::string old = "7,255,128,0,1,0,0,0,1,0,1,0,255,128,0,0,0,-1\r\n";
    const struct {
        const char* name;
        std::function<std::function<void()>(const std::wstring& path)> arrange;
        std::vector<DWORD> errors;  // any of these
        bool oldFile;               // whether the old settings file is there to keep
        bool saysReadOnly = false;  // whether the message blames a read-only file
    } cases[] = {
        {"another handle holds it without sharing",
         [&](const std::wstring& path) -> std::function<void()> {
             WriteRaw(path, old);
             HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
             EXPECT_NE(h, INVALID_HANDLE_VALUE);
             return [h] { CloseHandle(h); };
         },
         {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION},
         true},
        {"the file is read-only",
         [&](const std::wstring& path) -> std::function<void()> {
             WriteRaw(path, old);
             EXPECT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
             return [path] { SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL); };
         },
         {ERROR_ACCESS_DENIED},
         true,
         true},
        {"the name is taken by a directory",
         [&](const std::wstring& path) -> std::function<void()> {
             EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
             return [path] { RemoveDirectoryW(path.c_str()); };
         },
         {ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS, ERROR_FILE_EXISTS},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::function<void()> undo = c.arrange(path_);
        const SaveResult saved = SaveSettingsFile(path_, SomeRecord());
        EXPECT_FALSE(saved.ok);
        EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), saved.error), c.errors.end())
            << saved.error;
        EXPECT_EQ(saved.path, path_);
        // The message names the file and gives the system's own words.
        EXPECT_NE(saved.message.find(path_), std::wstring::npos) << Narrow(saved.message);
        EXPECT_NE(saved.message.find(win32::ErrorText(saved.error, kUnknownError)),
                  std::wstring::npos)
            << Narrow(saved.message);
        EXPECT_EQ(saved.message.find(L"read-only") != std::wstring::npos, c.saysReadOnly)
            << Narrow(saved.message);
        EXPECT_EQ(Listing(), std::vector<std::string>{"dovuvo.dat"});
        undo();  // first: a handle without sharing would also keep the test out
        if (c.oldFile) {
            EXPECT_EQ(ReadRaw(path_), old);
        }
        // Once the obstacle is gone the same save goes through.
        const SaveResult again = SaveSettingsFile(path_, SomeRecord());
        EXPECT_TRUE(again.ok) << Narrow(again.message);
        EXPECT_EQ(ReadRaw(path_), WriteSettings(SomeRecord()));
        EXPECT_TRUE(DeleteFileW(path_.c_str()));
    }
}

// A folder under the file's name is no read-only file, whatever its
// attribute: the save fails on it as on any folder, says so, and leaves
// nothing beside it. Wine cannot mark a folder read-only itself; the build
// makes this one without write permission, which Wine reports as read-only.
TEST(SettingsSave, AReadOnlyFolderInTheFilesPlaceIsNoReadOnlyFile) {
    const std::wstring folder = test::FixturePath(L"unwritable-folder");
    const std::wstring path = SettingsFilePath(folder);
    const DWORD before = GetFileAttributesW(path.c_str());
    ASSERT_NE(before, INVALID_FILE_ATTRIBUTES) << Narrow(path);
    ASSERT_TRUE(before & FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(before & FILE_ATTRIBUTE_READONLY);

    const SaveResult saved = SaveSettingsFile(path, SomeRecord());
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.message.find(L"read-only"), std::wstring::npos) << Narrow(saved.message);
    EXPECT_NE(saved.message.find(L"Replacing the old file failed"), std::wstring::npos)
        << Narrow(saved.message);
    EXPECT_EQ(GetFileAttributesW(path.c_str()), before);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(Narrow(name));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    EXPECT_EQ(names, std::vector<std::string>{"dovuvo.dat"});
}

TEST_F(SettingsDiskTest, SaveIntoMissingDirectoryCreatesNothing) {
    const std::wstring path = SettingsFilePath(dir_ + L"\\missing");
    const SaveResult saved = SaveSettingsFile(path, SettingsRecord{});
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_NE(saved.message.find(path), std::wstring::npos);
    EXPECT_TRUE(Listing().empty());
}

TEST_F(SettingsDiskTest, ReadSharesAndReleasesTheFile) {
    const std::string line = WriteSettings(SomeRecord());
    WriteRaw(path_, line);

    // A writer that lets others read does not stop the read.
    HANDLE writer = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const ReadFileResult shared = ReadSettingsFile(path_);
    CloseHandle(writer);
    EXPECT_EQ(shared.status, ReadFileStatus::Ok) << Narrow(shared.message);
    EXPECT_EQ(shared.bytes, line);
    EXPECT_EQ(shared.error, 0u);

    // The read let go: the file can now be opened with no sharing at all.
    const ReadFileResult again = ReadSettingsFile(path_);
    ASSERT_EQ(again.status, ReadFileStatus::Ok);
    HANDLE exclusive = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(exclusive, INVALID_HANDLE_VALUE) << GetLastError();

    // While that exclusive handle is open the read is refused, and still releases.
    const ReadFileResult locked = ReadSettingsFile(path_);
    EXPECT_EQ(locked.status, ReadFileStatus::OpenFailed);
    EXPECT_EQ(locked.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(locked.bytes.empty());
    CloseHandle(exclusive);
}

// Any user may write the file, so its size decides nothing: only its first
// few kilobytes are read, and of a longer file the whole fields among them.
// Every file the dialog writes, or a person could, reads as it does whole.
TEST_F(SettingsDiskTest, ReadStopsAfterAFewKilobytes) {
    const std::string line = WriteSettings(SomeRecord());
    const std::string spread = "  12,255,160\r\n40,30,8,0,1,6,0,4,0\n255,220,120,1,0,-1\r\n";
    const struct {
        const char* name;
        std::string head;  // the file's first bytes
        uint64_t size;     // its length; zeros after the head
        std::string read;  // what the read gives
    } cases[] = {
        {"the dialog's line", line, line.size(), line},
        {"the record spread over lines", spread, spread.size(), spread},
        {"exactly the limit", std::string(kSettingsReadBytes - line.size(), ' ') + line,
         kSettingsReadBytes, std::string(kSettingsReadBytes - line.size(), ' ') + line},
        {"the line, then junk past the limit", line + std::string(kSettingsReadBytes, 'x'),
         line.size() + kSettingsReadBytes, line},
        // The limit falls after the last field's first character: it could go
        // on past the limit, so it is not read (and the read has 17 fields).
        {"the limit inside the last field",
         std::string(kSettingsReadBytes - line.size() + 2, ' ') + line, kSettingsReadBytes + 2,
         std::string(kSettingsReadBytes - line.size() + 2, ' ') +
             line.substr(0, line.rfind(',') + 1)},
        {"the line, then zeros to 64 MB and one byte", line, (64u << 20) + 1, line},
        {"the line, then zeros to 4 GB", line, uint64_t{4} << 30, line},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = dir_ + L"\\long.dat";
        WriteRaw(path, c.head);
        if (c.size > c.head.size()) {
            HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            LARGE_INTEGER size;
            size.QuadPart = static_cast<LONGLONG>(c.size);
            ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
            ASSERT_TRUE(SetEndOfFile(h));
            CloseHandle(h);
        }
        const ReadFileResult r = ReadSettingsFile(path);
        EXPECT_EQ(r.status, ReadFileStatus::Ok) << Narrow(r.message);
        EXPECT_EQ(r.error, 0u);
        EXPECT_EQ(r.bytes, c.read);
        EXPECT_LE(r.bytes.size(), kSettingsReadBytes);
        // Read, never changed.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
        EXPECT_EQ((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow, c.size);
        EXPECT_TRUE(DeleteFileW(path.c_str()));
    }
}

TEST_F(SettingsDiskTest, ReadFailuresAreTold) {
    const struct {
        const char* name;
        std::wstring path;
        ReadFileStatus status;
        std::vector<DWORD> errors;
    } cases[] = {
        {"missing file", path_, ReadFileStatus::OpenFailed, {ERROR_FILE_NOT_FOUND}},
        {"missing directory",
         SettingsFilePath(dir_ + L"\\none"),
         ReadFileStatus::OpenFailed,
         {ERROR_PATH_NOT_FOUND}},
        {"a directory", dir_, ReadFileStatus::OpenFailed, {ERROR_ACCESS_DENIED}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadFileResult r = ReadSettingsFile(c.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), r.error), c.errors.end()) << r.error;
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_NE(r.message.find(c.path), std::wstring::npos) << Narrow(r.message);
        EXPECT_NE(r.message.find(win32::ErrorText(r.error, kUnknownError)), std::wstring::npos)
            << Narrow(r.message);
    }
}

}  // namespace
}  // namespace kivo::settings

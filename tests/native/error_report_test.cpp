// The error number of a failed save: one rule for the desktop snapshot and the
// settings dialog alike.
#include <gtest/gtest.h>

#include "forms/report.h"
#include "saver/session.h"

namespace kivo::forms {
namespace {

struct SaveCase {
    const char* what;
    uint32_t win32Error;
    ErrorNumber number;
};

constexpr SaveCase kSaveCases[] = {
    {"file not found (the temporary file vanished)", 2, kErrPathNotFound},
    {"path not found", 3, kErrPathNotFound},
    {"bad network path", 53, kErrPathNotFound},
    {"invalid name", 123, kErrPathNotFound},
    {"bad path name", 161, kErrPathNotFound},
    {"access denied", 5, kErrPermissionDenied},
    {"write-protected disk", 19, kErrPermissionDenied},
    {"sharing violation", 32, kErrPermissionDenied},
    {"lock violation", 33, kErrPermissionDenied},
    {"disk full", 112, kErrCannotSave},
    {"name already exists", 183, kErrCannotSave},
    {"not enough memory", 8, kErrCannotSave},
    {"general failure", 31, kErrCannotSave},
};

TEST(SaveErrorNumber, FoldersAccessAndEverythingElse) {
    for (const SaveCase& c : kSaveCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SaveErrorNumber(c.win32Error), c.number);
    }
}

// The snapshot's report gives the same number as the rule, whatever its text.
TEST(SaveErrorNumber, TheSnapshotReportFollowsIt) {
    for (const SaveCase& c : kSaveCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(saver::SnapshotReport(L"C:\\K\\BG.BMP", c.win32Error, L"why", false).number,
                  c.number);
    }
    // Except for a read-only "BG.BMP", refused before any write.
    EXPECT_EQ(saver::SnapshotReport(L"C:\\K\\BG.BMP", 112, L"why", true).number,
              kErrPermissionDenied);
}

}  // namespace
}  // namespace kivo::forms

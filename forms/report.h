// The error numbers the program's error report gives, and the one rule that
// turns the Win32 error of a failed save into one of them. Portable (the
// Win32 codes are plain numbers here), so the rule is tested natively.
#pragma once

#include <cstdint>

namespace kivo::forms {

// Error numbers the program reports; each is also the exit code it ends with.
enum ErrorNumber : int {
    kErrOverflow = 6,
    kErrTypeMismatch = 13,
    kErrFileNotFound = 53,
    kErrPermissionDenied = 70,
    kErrPathNotFound = 76,
    kErrNotInstalled = 1001,
    kErrCannotStart = 1002,
    kErrCannotSave = 1003,
    kErrLostRenderer = 1004,  // the saver could not wait for the renderer's end
};

// Win32 error codes that change a report.
namespace win32_error {
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kWriteProtect = 19;
constexpr uint32_t kSharingViolation = 32;
constexpr uint32_t kLockViolation = 33;
constexpr uint32_t kBadNetPath = 53;
constexpr uint32_t kInvalidName = 123;
constexpr uint32_t kBadPathName = 161;
constexpr uint32_t kBadExeFormat = 193;
constexpr uint32_t kExeMachineTypeMismatch = 216;
}  // namespace win32_error

// A file could not be saved, for the Win32 error of the failing step: a
// folder on the way that is missing or misnamed is "path not found"; refused
// access, a file in use or a protected disk is "permission denied"; anything
// else (a full disk...) "cannot save".
ErrorNumber SaveErrorNumber(uint32_t win32Error);

}  // namespace kivo::forms

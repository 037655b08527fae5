/*
 * Sorts a failed save's Win32 error into one of three numbers: missing or misnamed folders and
 * paths, refused or locked access and protected disks, and every other code.
 */
#include "forms/report.h"

namespace kivo::forms {

ErrorNumber SaveErrorNumber(uint32_t win32Error) {
    switch (win32Error) {
        case win32_error::kFileNotFound:
        case win32_error::kPathNotFound:
        case win32_error::kBadNetPath:
        case win32_error::kInvalidName:
        case win32_error::kBadPathName:
            return kErrPathNotFound;
        case win32_error::kAccessDenied:
        case win32_error::kWriteProtect:
        case win32_error::kSharingViolation:
        case win32_error::kLockViolation:
            return kErrPermissionDenied;
        default:
            return kErrCannotSave;
    }
}

}  // namespace kivo::forms

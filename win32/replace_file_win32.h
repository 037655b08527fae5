// Writing a file whole or not at all: the new content goes to a temporary
// file beside the target, which then takes the target's place in one step.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace kivo::win32 {

struct ReplaceOptions {
    // Flush the new file to disk before it takes the old one's place, and
    // write the rename through: for a file whose loss after a crash the user
    // would notice.
    bool durable = false;
    // The new file's security (nullptr: what its folder gives it).
    SECURITY_ATTRIBUTES* security = nullptr;
    // Refuse to replace a read-only file (ReplaceStep::ReadOnly), before
    // anything is written: a user who marks the file so means to keep it.
    // MoveFileExW replaces one under Wine although Windows refuses, so the
    // attribute is tested first. A folder of that name is no read-only file:
    // the move fails on it as on any folder.
    bool keepReadOnly = false;
};

// The step of a replace that failed.
enum class ReplaceStep {
    None,      // nothing failed
    ReadOnly,  // the target is a read-only file (keepReadOnly only)
    Create,    // no new file could be made beside the target
    Write,     // writing the new file
    Flush,     // flushing it to disk (durable only)
    Close,     // closing it (a delayed write failed)
    Replace,   // moving it over the target
};

struct ReplaceResult {
    ReplaceStep failed = ReplaceStep::None;
    DWORD error = 0;  // the failing step's Win32 error; never 0 on failure
    bool ok() const { return failed == ReplaceStep::None; }
};

// Writes `size` bytes at `data` to a new file beside `path`, under a name that
// no other save (in this process or another) uses, opened with CREATE_NEW;
// then moves it over `path` with MoveFileExW (never ReplaceFile, which would
// carry the old file's attributes and streams over). On any failure `path`
// keeps its old content, or stays absent, and the new file is gone.
// A read-only target is replaced or refused as options.keepReadOnly says. A
// caller for which the file is only a diagnostic may ignore the result.
ReplaceResult ReplaceFileWith(const std::wstring& path, const void* data, size_t size,
                              const ReplaceOptions& options = {});

// The temporary name the `attempt`-th try of a save to `path` uses:
// `path` + ".~<process id>-<save number>-<attempt>.tmp", all in hex. It lies
// in the target's own folder, so the final move never crosses volumes.
std::wstring TemporaryNameBeside(const std::wstring& path, unsigned attempt);

}  // namespace kivo::win32

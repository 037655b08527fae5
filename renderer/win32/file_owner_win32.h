// Whose a file is. The renderer takes the snapshot only from its own user: the
// folder is shared by every user of the machine, and a snapshot another
// user's session left, or a file someone planted, is not this session's.
#pragma once

#include <windows.h>

#include <string>

namespace kivo::renderer {

enum class Ownership {
    Ours,     // owned by this process's user (or by the owner it gives new files)
    Others,   // owned by someone else
    Unknown,  // the system named no owner, or could not be asked
};

// The decision. A file is ours when its owner is `user` (the process's user)
// or `defaultOwner` (the owner its new files get: Administrators, for an
// elevated administrator; that is who owns the snapshot its session wrote).
// A null `owner` is Unknown, and Unknown is never ours: on a volume that
// keeps no owners any user could have put the file there. Under Wine every
// file reads as owned by the one user Wine runs as, which is also every
// process's user, so the check passes there for every file.
Ownership JudgeOwner(PSID owner, PSID user, PSID defaultOwner);

struct OwnerCheck {
    Ownership ownership = Ownership::Unknown;
    std::string detail;  // the owner's SID, or why it is unknown
};

// Asks the system who owns the open `file` (opened with READ_CONTROL, which
// GENERIC_READ includes) and judges it against this process's token.
OwnerCheck CheckOwner(HANDLE file);

}  // namespace kivo::renderer

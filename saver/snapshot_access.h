// Who may do what with the desktop snapshot "BG.BMP": a picture of one user's
// screen, in a folder every user of the machine shares. Text only, no
// Windows headers: the save applies it, the Wine tests decode it.
#pragma once

namespace kivo::saver {

// The snapshot's own, protected access list (nothing inherited from the
// folder): its owner (OW, the user whose session wrote it), SYSTEM and
// Administrators have full access. Users may delete it, so that another
// user's session can put its own snapshot in its place, but not read it or
// its access list (0x110080 = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE).
// No owner is named: the session that creates the file owns it.
inline constexpr wchar_t kSnapshotSddl[] =
    L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x110080;;;BU)";

}  // namespace kivo::saver

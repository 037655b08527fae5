// Who may do what in the install directory, as SDDL strings: the installer applies
// them (installer/CMakeLists.txt hands each one to makensis), the launcher gives the
// desktop snapshot its own, and the Wine tests decode them. Text only, no Windows
// headers. Each constant is a run of adjacent literals ending in `";`, which is how
// the build reads it.
//
// Every user shares the folder: any of them may run sessions and save settings, and
// none may change the programs that run in another user's session, or lock another
// user out of the files they share. Masks are specific file rights, never generic ones:
//   0x000001 FILE_READ_DATA (folder: FILE_LIST_DIRECTORY)
//   0x000002 FILE_WRITE_DATA (folder: FILE_ADD_FILE)
//   0x000004 FILE_APPEND_DATA (folder: FILE_ADD_SUBDIRECTORY)
//   0x000008 FILE_READ_EA          0x000010 FILE_WRITE_EA
//   0x000020 FILE_EXECUTE (folder: FILE_TRAVERSE)
//   0x000040 FILE_DELETE_CHILD (folders only)
//   0x000080 FILE_READ_ATTRIBUTES  0x000100 FILE_WRITE_ATTRIBUTES
//   0x010000 DELETE                0x020000 READ_CONTROL
//   0x040000 WRITE_DAC             0x080000 WRITE_OWNER
//   0x100000 SYNCHRONIZE
// FA is FILE_ALL_ACCESS (0x1f01ff), for SYSTEM and Administrators only. SY is SYSTEM,
// BA Administrators, BU Users, OW OWNER RIGHTS (whoever owns the object; its entry
// replaces the owner's implicit right to read and change the permissions).
#pragma once

namespace kivo::access {

// The install folder while the installer works in it: administrators only. The
// programs are written and protected under this, so no Users entry ever reaches them.
inline constexpr wchar_t kFolderAdminsOnlySddl[] =
    L"O:BA"               // owned by Administrators
    L"D:PAI"              // protected: nothing inherited from the parent folder
    L"(A;OICI;FA;;;SY)"   // SYSTEM: everything, here and below
    L"(A;OICI;FA;;;BA)";  // Administrators: everything, here and below

// The install folder once installed.
inline constexpr wchar_t kFolderSddl[] =
    L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
    // Users on the folder itself: list, read, traverse, and create files (0x1200ab =
    // LIST_DIRECTORY | ADD_FILE | READ_EA | TRAVERSE | READ_ATTRIBUTES | READ_CONTROL |
    // SYNCHRONIZE). Not ADD_SUBDIRECTORY: no user can put a folder where a file of ours
    // goes. Not DELETE_CHILD: no user can delete what another may not.
    L"(A;;0x1200ab;;;BU)"
    // Users on every file created here later (the desktop snapshot, the settings file and
    // their temporary files): read them, and delete them, which replacing one by a rename needs
    // (0x130089 = READ_DATA | READ_EA | READ_ATTRIBUTES | DELETE | READ_CONTROL |
    // SYNCHRONIZE). No WRITE_ATTRIBUTES: no user can mark a file read-only and so keep
    // others from replacing it. No EXECUTE: nothing planted here can be run or loaded
    // as a library.
    L"(A;OIIO;0x130089;;;BU)"
    // A file's owner, its creator, may also write it (0x13008f = the above | WRITE_DATA |
    // APPEND_DATA), but gets no WRITE_DAC or WRITE_OWNER: no one can take other users'
    // rights to a file away.
    L"(A;OIIO;0x13008f;;;OW)";

// "Kivocom.exe" and "Uninstall.exe": Users may read and run them, nothing more
// (0x1200a9 = READ_DATA | READ_EA | EXECUTE | READ_ATTRIBUTES | READ_CONTROL |
// SYNCHRONIZE). Protected, so the folder's entries for later files never reach them.
inline constexpr wchar_t kProgramSddl[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)";

// The "Uninstall" subfolder that holds "Uninstall.exe": Users may list and read it,
// and run what is in it, but create, delete or change nothing there.
inline constexpr wchar_t kProgramFolderSddl[] =
    L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// The desktop snapshot, a picture of one user's screen: its owner (the user
// whose session wrote it), SYSTEM and Administrators have full access. Other users may
// delete it, so that their own session can put its snapshot in its place, but not read
// it (0x110080 = DELETE | READ_ATTRIBUTES | SYNCHRONIZE). No owner is named: the
// session that creates the file owns it.
inline constexpr wchar_t kSnapshotSddl[] =
    L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x110080;;;BU)";

}  // namespace kivo::access

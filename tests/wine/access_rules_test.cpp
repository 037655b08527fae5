// The access rules of win32/access_rules.h, decoded with the Windows API: what the
// Users group and a file's owner may do to the programs, to the install folder, to the
// files sessions create in it later, and to the desktop snapshot. Wine neither stores
// nor enforces file permissions, so the constants the installer applies are what can be
// checked here (installer_setup_test checks that it applies these, in order).
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h.
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testlib/testlib.h"
#include "win32/access_rules.h"

namespace kivo {
namespace {

constexpr wchar_t kSystem[] = L"S-1-5-18";
constexpr wchar_t kAdministrators[] = L"S-1-5-32-544";
constexpr wchar_t kUsers[] = L"S-1-5-32-545";
constexpr wchar_t kOwnerRights[] = L"S-1-3-4";

struct Entry {
    BYTE type = 0, flags = 0;
    ACCESS_MASK mask = 0;
    std::wstring sid;
};

struct Decoded {
    bool ok = false;
    DWORD error = 0;
    std::wstring owner;  // empty when the descriptor names none
    bool daclPresent = false, daclProtected = false;
    std::vector<Entry> entries;
};

std::wstring SidText(PSID sid) {
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return L"?";
    std::wstring s = text;
    LocalFree(text);
    return s;
}

Decoded Decode(const wchar_t* sddl) {
    Decoded d;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd,
                                                              nullptr)) {
        d.error = GetLastError();
        return d;
    }
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (GetSecurityDescriptorOwner(sd, &owner, &defaulted) && owner) d.owner = SidText(owner);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    d.daclProtected = (control & SE_DACL_PROTECTED) != 0;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) && present && dacl) {
        d.daclPresent = true;
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            ACE_HEADER* header = nullptr;
            if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
            Entry e;
            e.type = header->AceType;
            e.flags = header->AceFlags;
            // Allowed and denied entries share this layout.
            const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
            e.mask = ace->Mask;
            e.sid = SidText(const_cast<DWORD*>(&ace->SidStart));
            d.entries.push_back(e);
        }
    }
    LocalFree(sd);
    d.ok = true;
    return d;
}

// The rights that sid gets from the entries that apply to the object itself.
ACCESS_MASK RightsHere(const Decoded& d, const std::wstring& sid) {
    ACCESS_MASK rights = 0;
    for (const Entry& e : d.entries) {
        if (e.sid == sid && !(e.flags & INHERIT_ONLY_ACE)) rights |= e.mask;
    }
    return rights;
}

// The entries a file created in the folder later inherits, as Windows makes them: those
// marked object-inherit, applying to the file itself.
Decoded InheritedByNewFile(const Decoded& folder) {
    Decoded file;
    file.ok = folder.ok;
    file.daclPresent = true;
    for (const Entry& e : folder.entries) {
        if (!(e.flags & OBJECT_INHERIT_ACE)) continue;
        Entry inherited = e;
        inherited.flags = INHERITED_ACE;
        file.entries.push_back(inherited);
    }
    return file;
}

// The rights of a user on a file: the Users entries, and, when the user owns it, the
// OWNER RIGHTS entries. Without an OWNER RIGHTS entry an owner could always read and
// change the permissions (READ_CONTROL | WRITE_DAC).
ACCESS_MASK UserRights(const Decoded& file, bool owner) {
    ACCESS_MASK rights = RightsHere(file, kUsers);
    if (owner) {
        const ACCESS_MASK ownerRights = RightsHere(file, kOwnerRights);
        bool hasOwnerEntry = false;
        for (const Entry& e : file.entries) hasOwnerEntry |= e.sid == kOwnerRights;
        rights |= hasOwnerEntry ? ownerRights : ownerRights | READ_CONTROL | WRITE_DAC;
    }
    return rights;
}

std::string Hex(ACCESS_MASK m) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%06lx", static_cast<unsigned long>(m));
    return buf;
}

// Expects every bit of need in rights and none of deny.
void ExpectRights(ACCESS_MASK rights, ACCESS_MASK need, ACCESS_MASK deny) {
    EXPECT_EQ(rights & need, need) << "missing " << Hex(need & ~rights) << " of " << Hex(rights);
    EXPECT_EQ(rights & deny, 0u) << "grants " << Hex(rights & deny) << " of " << Hex(rights);
}

// Anything that changes a file or a folder, its attributes or its permissions.
constexpr ACCESS_MASK kAnyChange = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                   FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC |
                                   WRITE_OWNER;
constexpr ACCESS_MASK kRun = FILE_READ_DATA | FILE_EXECUTE | SYNCHRONIZE;

const struct Constant {
    const char* name;
    const wchar_t* sddl;
    bool ownedByAdministrators;  // else the creator owns it
} kConstants[] = {
    {"kFolderAdminsOnlySddl", access::kFolderAdminsOnlySddl, true},
    {"kFolderSddl", access::kFolderSddl, true},
    {"kProgramSddl", access::kProgramSddl, true},
    {"kProgramFolderSddl", access::kProgramFolderSddl, true},
    {"kSnapshotSddl", access::kSnapshotSddl, false},
};

// Each decodes, is protected from what the parent folder would pass down, uses specific
// rights only, allows (never denies), and speaks of no one but SYSTEM, Administrators,
// Users and the owner; SYSTEM and Administrators keep full access.
TEST(AccessRules, EachDecodesToAProtectedListOfSpecificRights) {
    for (const Constant& c : kConstants) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.sddl);
        ASSERT_TRUE(d.ok) << "error " << d.error;
        EXPECT_EQ(d.owner, c.ownedByAdministrators ? kAdministrators : L"");
        EXPECT_TRUE(d.daclPresent);
        EXPECT_TRUE(d.daclProtected);
        for (const Entry& e : d.entries) {
            SCOPED_TRACE(test::ToUtf8(e.sid));
            EXPECT_EQ(e.type, ACCESS_ALLOWED_ACE_TYPE);
            EXPECT_EQ(e.mask & (GENERIC_ALL | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE), 0u)
                << Hex(e.mask);
            EXPECT_TRUE(e.sid == kSystem || e.sid == kAdministrators || e.sid == kUsers ||
                        e.sid == kOwnerRights);
        }
        EXPECT_EQ(RightsHere(d, kSystem), static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
        EXPECT_EQ(RightsHere(d, kAdministrators), static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
    }
}

// While the installer writes and protects the programs, no one but administrators and
// SYSTEM reaches the folder or anything in it.
TEST(AccessRules, TheFolderIsForAdministratorsOnlyWhileInstalling) {
    const Decoded folder = Decode(access::kFolderAdminsOnlySddl);
    ASSERT_TRUE(folder.ok);
    EXPECT_EQ(RightsHere(folder, kUsers), 0u);
    EXPECT_EQ(RightsHere(InheritedByNewFile(folder), kUsers), 0u);
    for (const Entry& e : folder.entries) {
        EXPECT_EQ(e.flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                  OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    }
}

// Users run the programs and nothing more: no write, delete, attribute or permission
// right, on the programs, on their folder, or on anything created in that folder.
TEST(AccessRules, UsersCannotChangeThePrograms) {
    const Decoded program = Decode(access::kProgramSddl);
    const Decoded programFolder = Decode(access::kProgramFolderSddl);
    ASSERT_TRUE(program.ok && programFolder.ok);
    const struct {
        const char* what;
        ACCESS_MASK rights;
        ACCESS_MASK need;
    } cases[] = {
        {"Kivocom.exe, Uninstall.exe", RightsHere(program, kUsers), kRun},
        {"the Uninstall folder", RightsHere(programFolder, kUsers),
         FILE_LIST_DIRECTORY | FILE_TRAVERSE},
        // Only administrators can create files there, so no user owns one.
        {"a file in the Uninstall folder", UserRights(InheritedByNewFile(programFolder), false),
         kRun},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRights(c.rights, c.need, kAnyChange | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY);
    }
}

// On the install folder itself Users list, read and create files, but delete nothing
// (no DELETE_CHILD), make no folders and change no permissions; and none of their
// entries reaches a folder below.
TEST(AccessRules, UsersCreateFilesInTheFolderButDeleteNoneOfOurs) {
    const Decoded folder = Decode(access::kFolderSddl);
    ASSERT_TRUE(folder.ok);
    ExpectRights(RightsHere(folder, kUsers),
                 FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE | SYNCHRONIZE,
                 FILE_DELETE_CHILD | FILE_ADD_SUBDIRECTORY | DELETE | FILE_WRITE_ATTRIBUTES |
                     FILE_WRITE_EA | WRITE_DAC | WRITE_OWNER);
    for (const Entry& e : folder.entries) {
        if (e.sid == kUsers || e.sid == kOwnerRights) {
            EXPECT_EQ(e.flags & CONTAINER_INHERIT_ACE, 0) << test::ToUtf8(e.sid);
        }
    }
}

// Files sessions create later ("BG.BMP", "dovuvo.dat" and their temporary files): every
// user may read one and replace it (a rename over it needs DELETE), its creator may also
// write it; no one may make it read-only or change its permissions, which would lock
// the other users out, and nothing there may be run.
TEST(AccessRules, FilesCreatedLaterServeEverySessionAndLockNoOneOut) {
    const Decoded folder = Decode(access::kFolderSddl);
    ASSERT_TRUE(folder.ok);
    const Decoded file = InheritedByNewFile(folder);
    bool ownerEntry = false;
    for (const Entry& e : file.entries) ownerEntry |= e.sid == kOwnerRights;
    EXPECT_TRUE(ownerEntry) << "the creator would keep the implicit right to change permissions";

    const ACCESS_MASK lockOut = FILE_WRITE_ATTRIBUTES | WRITE_DAC | WRITE_OWNER | FILE_EXECUTE;
    const struct {
        const char* who;
        bool owner;
        ACCESS_MASK need, deny;
    } cases[] = {
        {"another user", false, FILE_GENERIC_READ | DELETE, lockOut | FILE_WRITE_DATA},
        {"the user who created it", true, FILE_GENERIC_READ | FILE_WRITE_DATA | DELETE, lockOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        ExpectRights(UserRights(file, c.owner), c.need, c.deny);
    }
}

// The desktop snapshot is one user's screen: other users may delete it (their own
// session then puts its snapshot in its place) but not read it; its owner keeps full
// access. It is not passed on to anything.
TEST(AccessRules, TheSnapshotIsPrivateToItsOwner) {
    const Decoded snapshot = Decode(access::kSnapshotSddl);
    ASSERT_TRUE(snapshot.ok);
    ExpectRights(UserRights(snapshot, false), DELETE,
                 FILE_READ_DATA | FILE_READ_EA | READ_CONTROL | FILE_EXECUTE | FILE_WRITE_DATA |
                     FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | WRITE_DAC | WRITE_OWNER);
    EXPECT_EQ(UserRights(snapshot, true), static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
    for (const Entry& e : snapshot.entries) {
        EXPECT_EQ(e.flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE), 0);
    }
}

}  // namespace
}  // namespace kivo

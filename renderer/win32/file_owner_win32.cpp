/*
 * Decides whether an open file belongs to this process's user. CheckOwner reads the file's owner
 * SID with GetSecurityInfo, then reads the user and default-owner SIDs from the process token. It
 * passes all three to JudgeOwner and records the owner's SID text, or the failing step, in the
 * detail.
 */
#include "renderer/win32/file_owner_win32.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "renderer/win32/diagnostics_win32.h"
#include "win32/handles_win32.h"

namespace kivo::renderer {
namespace {

std::string SidText(PSID sid) {
    wchar_t* text = nullptr;
    // A failed conversion yields "?" so the detail text still reads.
    if (!sid || !ConvertSidToStringSidW(sid, &text)) return "?";
    const win32::LocalPtr<wchar_t> owned(text);
    return Utf8(text);
}

// One TOKEN_* class's answer, in a buffer of the size the token asks for.
std::unique_ptr<uint8_t[]> TokenInfo(HANDLE token, TOKEN_INFORMATION_CLASS what) {
    DWORD size = 0;
    // The size query with no buffer is expected to fail; a zero size means the class could not be
    // read at all.
    GetTokenInformation(token, what, nullptr, 0, &size);  // fails, telling the size
    if (size == 0) return nullptr;
    auto buffer = std::make_unique<uint8_t[]>(size);
    if (!GetTokenInformation(token, what, buffer.get(), size, &size)) return nullptr;
    return buffer;
}

}  // namespace

Ownership JudgeOwner(PSID owner, PSID user, PSID defaultOwner) {
    if (!owner || !IsValidSid(owner)) return Ownership::Unknown;
    auto same = [owner](PSID sid) { return sid && IsValidSid(sid) && EqualSid(owner, sid); };
    return same(user) || same(defaultOwner) ? Ownership::Ours : Ownership::Others;
}

OwnerCheck CheckOwner(HANDLE file) {
    OwnerCheck check;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // Returns its error rather than setting the last error.
    const DWORD error = GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                        nullptr, nullptr, nullptr, &sd);
    // `owner` points into `sd`, so the descriptor is freed only when this function returns.
    const win32::LocalPtr<void> ownedSd(sd);
    if (error != ERROR_SUCCESS) {
        check.detail = "owner unknown: " + ErrorDetail(error);
        return check;
    }
    if (!owner) {
        check.detail = "owner unknown: the file names none";
        return check;
    }

    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) {
        check.detail = "own user unknown: " + ErrorDetail(GetLastError());
        return check;
    }
    const win32::UniqueHandle token(rawToken);
    const auto user = TokenInfo(token.get(), TokenUser);
    const auto defaultOwner = TokenInfo(token.get(), TokenOwner);
    // Only the user SID is required; a missing default owner becomes null, and JudgeOwner treats
    // null as no match.
    if (!user) {
        check.detail = "own user unknown: " + ErrorDetail(GetLastError());
        return check;
    }
    PSID userSid = reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid;
    PSID ownerSid =
        defaultOwner ? reinterpret_cast<TOKEN_OWNER*>(defaultOwner.get())->Owner : nullptr;
    check.ownership = JudgeOwner(owner, userSid, ownerSid);
    check.detail = "owner " + SidText(owner);
    // For Others or Unknown, the detail also names our own user for comparison.
    if (check.ownership != Ownership::Ours) check.detail += ", not " + SidText(userSid);
    return check;
}

}  // namespace kivo::renderer

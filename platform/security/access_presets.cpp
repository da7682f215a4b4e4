
/*
 * Translates between fixed access-list texts and POSIX forms of owner, group and mode, in both
 * directions. Applying a text first finds its form, then opens the entry itself and changes it
 * through that one descriptor. Reading takes the form with fstat and looks for it in the same
 * table, and a form without a match comes out as a "posix:" description. The expected owner and
 * group depend on whether the process is root, so a text reads back as it was set only under the
 * same identity.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "platform/security/access_lists.h"
#include "platform/security/accounts.h"
#include "platform/files/host_walk.h"
#include "platform/base/machine_standin.h"
#include "platform/security/security_standin.h"

namespace platform {

namespace {

constexpr std::string_view grantsAgentEntry = "(A;;0x1000a2;;;";
// Starts with the ")" that closes the first entry, so the SID can simply be put between the two
// pieces and once more after this one.
constexpr std::string_view grantsAgentFiles = ")(A;OIIO;FA;;;";

// The one table: preset text -> mode; owner and group are root's (the
// process's own when not running as root) except where said.
struct PresetRow {
    const char* sddl;
    mode_t mode;
};
// The modes must differ from each other and from grantsFolderMode: every row has the same owner
// and group, so of two rows with one mode only the first could be read back.
constexpr std::array<PresetRow, 4> table{{
    {presets::updatesTree, 0755},
    {presets::pendingFolder, 01777},  // sticky: a user removes only its own files
    {presets::keepMarker, 0644},
    {presets::adminOnly, 0770},
}};
// "authorized": the agent's private group may add names (sticky, so only its
// own names can be renamed or removed) but not list.
constexpr mode_t grantsFolderMode = 01730;

uid_t administratorUid() { return accountsUseRealUids() ? 0 : ::geteuid(); }
gid_t administratorGid() { return accountsUseRealUids() ? 0 : ::getegid(); }

// Cuts the SID out of the first agent entry, then rebuilds the whole text from it and compares.
// That one comparison checks the second SID and the ending too: a text with S-1-5-80-1 in the
// first entry and S-1-5-80-2 in the second gives none.
std::optional<std::string> agentSidOfGrantsText(std::string_view sddl) {
    const std::string_view base = presets::adminOnly;
    if (sddl.substr(0, base.size()) != base) return std::nullopt;
    std::string_view rest = sddl.substr(base.size());
    if (rest.substr(0, grantsAgentEntry.size()) != grantsAgentEntry) return std::nullopt;
    rest.remove_prefix(grantsAgentEntry.size());
    const auto end = rest.find(')');
    if (end == std::string_view::npos || end == 0) return std::nullopt;
    const std::string sid(rest.substr(0, end));
    if (grantsFolderPreset(sid) != sddl) return std::nullopt;
    return sid;
}

// An account's private group has the same number as its uid, so a service account with uid 62001
// gives group 62001. accessPresetText relies on this when it looks a group number up as a uid.
std::optional<gid_t> groupOfAccountSid(const std::string& sid) {
    if (!accountsUseRealUids()) return administratorGid();
    const auto account = lookupAccountSid(sid);
    if (!account) return std::nullopt;
    const auto uid = posixUidOf(*account);
    if (!uid) return std::nullopt;
    return static_cast<gid_t>(*uid);
}

bool hasAcl(int fd) {
    std::array<char, 8> probe{};
    // A size of 0 asks only for the length of the value, so probe is not written to. A missing
    // attribute gives -1 and counts as no ACL.
    return ::fgetxattr(fd, "system.posix_acl_access", probe.data(), 0) > 0 ||
           ::fgetxattr(fd, "system.posix_acl_default", probe.data(), 0) > 0;
}

// Opens the entry itself for changing its owner and mode; never a link.
detail::UniqueFd openEntryItself(std::string_view winPath, WinCode& error) {
    const auto host = toHostPath(winPath);
    if (!host) {
        error = winerr::pathNotFound;
        return {};
    }
    struct ::stat st {};
    if (::lstat(host->c_str(), &st) != 0) {
        error = winCodeFromErrno(errno);
        return {};
    }
    if (S_ISLNK(st.st_mode)) {
        error = winerr::cantAccessFile;
        return {};
    }
    // O_NOFOLLOW covers a link put in place after the lstat; the open then fails with ELOOP, which
    // gets the same error as a link seen earlier. O_NONBLOCK keeps the open from waiting for a
    // writer when the entry is a FIFO.
    detail::UniqueFd fd(::open(host->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) error = errno == ELOOP ? winerr::cantAccessFile : winCodeFromErrno(errno);
    return fd;
}

}  // namespace

std::string grantsFolderPreset(std::string_view agentSid) {
    return std::string(presets::adminOnly) + std::string(grantsAgentEntry) + std::string(agentSid) +
           std::string(grantsAgentFiles) + std::string(agentSid) + ")";
}

std::optional<PosixAccessForm> posixFormOfPreset(std::string_view sddl) {
    for (const auto& row : table)
        if (sddl == row.sddl) return PosixAccessForm{administratorUid(), administratorGid(), row.mode};
    // Reached only when no row has the text. As root, a well-formed grants text still has no form
    // when its SID belongs to no account with a uid.
    if (const auto sid = agentSidOfGrantsText(sddl))
        if (const auto group = groupOfAccountSid(*sid))
            return PosixAccessForm{administratorUid(), *group, grantsFolderMode};
    return std::nullopt;
}

WinCode applyAccessPreset(std::string_view winPath, std::string_view sddl) {
    const auto form = posixFormOfPreset(sddl);
    if (!form) return winerr::invalidParameter;
    WinCode error = winerr::success;
    const detail::UniqueFd fd = openEntryItself(winPath, error);
    if (!fd.valid()) return error;
    // Mode last: a chown may clear the sticky and set-id bits.
    if (::fchown(fd.get(), form->owner, form->group) != 0) return winCodeFromErrno(errno);
    ::fremovexattr(fd.get(), "system.posix_acl_access");
    ::fremovexattr(fd.get(), "system.posix_acl_default");
    // The access ACL has to be gone by now: while one exists, the group bits of a chmod set the
    // ACL's mask and not the rights of the owning group.
    if (::fchmod(fd.get(), form->mode) != 0) return winCodeFromErrno(errno);
    return winerr::success;
}

std::string accessPresetText(std::string_view winPath) {
    WinCode error = winerr::success;
    const detail::UniqueFd fd = openEntryItself(winPath, error);
    if (!fd.valid()) return {};
    struct ::stat st {};
    if (::fstat(fd.get(), &st) != 0) return {};
    // The mask keeps the set-id and sticky bits, so a folder with mode 02755 does not pass for the
    // 0755 preset.
    const PosixAccessForm form{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
    const bool acl = hasAcl(fd.get());
    if (!acl) {
        for (const auto& row : table)
            if (form == PosixAccessForm{administratorUid(), administratorGid(), row.mode}) return row.sddl;
        // Needs real uids: without root every SID is played by the same group, so the form could
        // not tell which SID had been set.
        if (form.owner == administratorUid() && form.mode == grantsFolderMode && accountsUseRealUids())
            if (const auto account = accountOfUid(form.group); account && account->kind == AccountKind::serviceAccount)
                return grantsFolderPreset(account->sid);
    }
    // The longest text has 36 characters: "posix:", two ids of up to 10 digits, two colons, 4
    // octal digits and "+acl".
    char text[64];
    std::snprintf(text, sizeof text, "posix:%u:%u:%04o%s", static_cast<unsigned>(form.owner),
                  static_cast<unsigned>(form.group), static_cast<unsigned>(form.mode), acl ? "+acl" : "");
    return text;
}

bool isAccessPreset(std::string_view sddl) { return posixFormOfPreset(sddl).has_value(); }

}  // namespace platform


/*
 * Translates what the host knows about a file or folder into a Windows security descriptor. The
 * main path is securityOf: lstat gives owner, group and mode, readAcl adds the POSIX ACL items
 * where there are some, and addEntries turns them into allow entries, with the SID functions
 * naming the account and rightsOfPermissions giving the mask. Nothing is cached or written, so
 * each call reads the host afresh. A right that is not granted shows as an absent bit or entry,
 * never as a deny entry.
 */
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <optional>

#include "platform/security/accounts.h"
#include "platform/files/host_walk.h"
#include "platform/base/machine_standin.h"
#include "platform/security/file_security.h"
#include "platform/security/security_standin.h"

namespace platform {

namespace {

// The layout of "system.posix_acl_access" / "system.posix_acl_default".
constexpr std::uint32_t aclVersion = 2;
constexpr std::uint16_t tagUserObj = 0x01, tagUser = 0x02, tagGroupObj = 0x04, tagGroup = 0x08, tagMask = 0x10,
                        tagOther = 0x20;

// One item as the attribute stores it: two bytes of tag, two of permissions, four of id. The id is
// used for named users and named groups only.
struct AclItem {
    std::uint16_t tag = 0;
    std::uint16_t perm = 0;
    std::uint32_t id = 0;
};

// Reads the attribute of the name itself, not of a link's target. A failed call returns -1 and
// falls under the same length test as a value too short for its version; nullopt then makes
// securityOf use the mode bits, or add no inherited entries.
std::optional<std::vector<AclItem>> readAcl(const std::string& hostPath, const char* attribute) {
    std::array<unsigned char, 4096> buffer{};
    const ssize_t n = ::lgetxattr(hostPath.c_str(), attribute, buffer.data(), buffer.size());
    if (n < 4) return std::nullopt;
    std::uint32_t version = 0;
    std::memcpy(&version, buffer.data(), 4);
    // Whole 8-byte items follow the 4-byte version, so 28 bytes hold (28 - 4) / 8 = 3 items. An
    // unknown version or a torn last item rejects the whole value rather than giving a partial
    // list.
    if (version != aclVersion || (n - 4) % 8 != 0) return std::nullopt;
    std::vector<AclItem> items;
    for (ssize_t at = 4; at + 8 <= n; at += 8) {
        AclItem item;
        std::memcpy(&item.tag, buffer.data() + at, 2);
        std::memcpy(&item.perm, buffer.data() + at + 2, 2);
        std::memcpy(&item.id, buffer.data() + at + 4, 4);
        items.push_back(item);
    }
    return items;
}

std::optional<std::string> hostPathOf(std::string_view winPath) {
    const auto host = toHostPath(winPath);
    if (!host) return std::nullopt;
    return host->string();
}

// A uid that matches an account of kind group counts as not found, so the callers go on to the
// generic S-1-22 form.
std::optional<std::string> sidOfUidInTable(std::uint32_t uid) {
    if (const auto account = accountOfUid(uid); account && account->kind != AccountKind::group) return account->sid;
    return std::nullopt;
}

// Entries for one ACL (or the mode alone), owner class excluded.
void addEntries(std::vector<SecurityEntry>& out, const std::vector<AclItem>& items, bool folder, bool sticky,
                bool inheritOnly, gid_t owningGroup) {
    // 7 cuts nothing, for lists without a mask item. The mask gets a pass of its own because items
    // ahead of it need it too. Example: a named user with rwx (7) under mask r-x (5) keeps 5,
    // which on a folder is 0x1200a9.
    unsigned mask = 7;
    for (const auto& item : items)
        if (item.tag == tagMask) mask = item.perm & 7u;
    for (const auto& item : items) {
        SecurityEntry entry;
        entry.inheritOnly = inheritOnly;
        switch (item.tag) {
        case tagUserObj:
            if (!inheritOnly) continue;  // the owner's own entry is made from the owner
            // Who will own a future entry is not known yet, so the default ACL's owner item goes
            // to the creator-owner SID. The ACL mask cuts neither this class nor the other class.
            entry.sid = sids::creatorOwner;
            entry.mask = rightsOfPermissions(item.perm & 7u, folder, false);
            break;
        case tagUser:
            entry.sid = sidOfHostUser(item.id);
            entry.mask = rightsOfPermissions(item.perm & mask, folder, sticky);
            break;
        case tagGroupObj:
            entry.sid = sidOfHostGroup(owningGroup);
            entry.mask = rightsOfPermissions(item.perm & mask, folder, sticky);
            break;
        case tagGroup:
            entry.sid = sidOfHostGroup(item.id);
            entry.mask = rightsOfPermissions(item.perm & mask, folder, sticky);
            break;
        case tagOther:
            entry.sid = sids::users;
            entry.mask = rightsOfPermissions(item.perm & 7u, folder, sticky);
            break;
        default:
            continue;
        }
        if (entry.mask != 0) out.push_back(std::move(entry));
    }
}

}  // namespace

// Examples: rwx on a folder is 0x1200a9 | 0x46 = 0x1200ef, or 0x1200ab when sticky. rw- on a
// folder gives only the read rights, 0x120089, but on a file 0x12019f. The sticky flag changes
// nothing for files.
std::uint32_t rightsOfPermissions(unsigned rwx, bool folder, bool sticky) {
    using rights::listFolder, rights::readExtended, rights::readAttributes, rights::readControl, rights::synchronize,
        rights::traverse, rights::addFile, rights::addSubfolder, rights::deleteChild, rights::writeExtended,
        rights::writeAttributes;
    std::uint32_t mask = 0;
    if (rwx & 4u) mask |= listFolder | readExtended | readAttributes | readControl | synchronize;
    if (folder) {
        if (rwx & 1u) mask |= traverse | synchronize;
        // Creating or removing names needs search permission as well. POSIX
        // cannot tell adding files from adding folders: with the sticky bit
        // (others' names cannot be removed) write counts as adding files only.
        if ((rwx & 2u) && (rwx & 1u)) mask |= sticky ? addFile : (addFile | addSubfolder | deleteChild);
    } else {
        if (rwx & 1u) mask |= traverse;
        if (rwx & 2u) mask |= addFile | addSubfolder | writeExtended | writeAttributes;
    }
    return mask;
}

std::string sidOfHostUser(uid_t uid) {
    // A process switched to an account's uid still sees root as LocalSystem
    // and itself as that account; only without real uids does its own uid
    // play LocalSystem.
    if (!tableUidsAreReal()) {
        if (uid == ::geteuid()) return sids::localSystem;
    } else if (uid == 0) {
        return sids::localSystem;
    }
    // When table uids are not real, uid 0 also gets here unless the process runs as it, and
    // without a table account becomes S-1-22-1-0.
    if (auto sid = sidOfUidInTable(uid)) return *sid;
    return "S-1-22-1-" + std::to_string(uid);
}

std::string sidOfHostGroup(gid_t gid) {
    // Unlike uid 0, gid 0 maps the same way whether or not table uids are real.
    if (gid == 0) return sids::administrators;
    if (!tableUidsAreReal() && gid == ::getegid()) return sids::administrators;
    if (tableUidsAreReal())
        if (auto sid = sidOfUidInTable(gid)) return *sid;
    return "S-1-22-2-" + std::to_string(gid);
}

EntryKind entryKindResolvingFolders(std::string_view winPath) {
    const auto host = hostPathOf(winPath);
    if (!host) return EntryKind::missing;
    struct ::stat st {};
    // Every lstat failure reads as missing here, even a denied folder above; securityOf passes the
    // error on instead.
    if (::lstat(host->c_str(), &st) != 0) return EntryKind::missing;
    if (S_ISLNK(st.st_mode)) {
        std::array<char, 4096> text{};
        const ssize_t n = ::readlink(host->c_str(), text.data(), text.size() - 1);
        // readlink writes no terminator, so n bounds the text. A link whose text cannot be read
        // still counts as a symbolic link.
        if (n > 0 && detail::isMountPointText(std::string_view(text.data(), static_cast<std::size_t>(n))))
            return EntryKind::mountPoint;
        return EntryKind::symbolicLink;
    }
    if (S_ISDIR(st.st_mode)) return EntryKind::folder;
    if (S_ISREG(st.st_mode)) return EntryKind::file;
    return EntryKind::other;
}

Result<SecurityDescriptor> securityOf(std::string_view winPath) {
    const auto host = hostPathOf(winPath);
    if (!host) return Result<SecurityDescriptor>::failure(winerr::pathNotFound);
    struct ::stat st {};
    if (::lstat(host->c_str(), &st) != 0) return Result<SecurityDescriptor>::failure(winCodeFromErrno(errno));
    const bool folder = S_ISDIR(st.st_mode);
    const bool sticky = folder && (st.st_mode & S_ISVTX) != 0;

    SecurityDescriptor descriptor;
    descriptor.ownerSid = sidOfHostUser(st.st_uid);
    SecurityEntry owner;
    owner.sid = descriptor.ownerSid;
    // The owner may always change the mode: write DAC, whatever its bits say.
    owner.mask = rightsOfPermissions((st.st_mode >> 6) & 7u, folder, false) | rights::readControl |
                 rights::writeDac | rights::writeAttributes | rights::writeExtended;
    // Sticky was passed as false because a folder's owner may remove any name in it. Owner rwx on
    // a folder comes to 0x1200ef plus the added rights, 0x1601ff.
    descriptor.entries.push_back(owner);

    // With an ACL the mode's group bits hold the ACL mask, not the owning group's rights, so the
    // two sources are never mixed. From the mode alone, a 0640 file gives its group 0x120089 and
    // others no entry.
    std::vector<AclItem> access;
    if (S_ISLNK(st.st_mode)) {
        // a link carries no permissions of its own: only its owner's entry
    } else if (auto acl = readAcl(*host, "system.posix_acl_access")) {
        access = std::move(*acl);
    } else {
        access = {{tagGroupObj, static_cast<std::uint16_t>((st.st_mode >> 3) & 7u), 0},
                  {tagOther, static_cast<std::uint16_t>(st.st_mode & 7u), 0}};
    }
    addEntries(descriptor.entries, access, folder, sticky, false, st.st_gid);
    // Only folders have a default ACL. The sticky bit is left out because new subfolders do not
    // inherit it.
    if (folder)
        if (auto inherited = readAcl(*host, "system.posix_acl_default"))
            addEntries(descriptor.entries, *inherited, true, false, true, st.st_gid);
    return descriptor;
}

}  // namespace platform

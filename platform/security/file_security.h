#pragma once
// Reading owners and access lists of files and folders in Windows terms.
// The host keeps POSIX owners, groups, modes and (when a file has them)
// POSIX ACL entries; this layer reads them as a Windows security descriptor
// (an owner SID and access entries with Windows rights), and answers the
// questions the system asks of an object: is it owned by an administrator,
// may anyone else change it, may everyone read it.
//
// - **Owner and access list** (`objectSecurity`): read from the entry itself,
//   reached without following a link (a link or mount point gives
//   cantAccessFile). The owner is a trusted account (LocalSystem,
//   Administrators) when the host owner is root, or — when the process is not
//   root — the process's own user, which then plays the administrator (the
//   same rule as the trusted-roots store). An allow entry with write-type
//   rights for an untrusted account is a group or other write bit
//   (`othersMayWrite`). `everyoneMayRead` is the other read bit (with the
//   search bit for a folder): an allow entry with read rights for Everyone,
//   Users or the agent's account. The plug-in engine's admin-only test is:
//   a plain folder, a trusted owner, no untrusted write.
// - **The agent's read right on placed plug-ins** (`allowReadByEveryone`): the
//   stand-in of the one read-and-execute entry for the agent's account,
//   inherited from a protected parent. It makes the entry world-readable
//   (r for a file, r-x for a folder) and takes group and other write bits
//   away; the owner's bits stay. The agent's own account is not singled out:
//   the machine has no account table yet.
// - **Deletes at the next restart** (`scheduleDeleteAtRestart`, MoveFileEx
//   with MOVEFILE_DELAY_UNTIL_REBOOT): the Windows path is appended to
//   `files/delete-at-restart.txt` in the machine root, one per line. Nothing
//   replays the list; tests read it.
//
// - **Owners and access lists** (`securityOf`): the host's owner, group, mode
//   and POSIX ACL entries ("system.posix_acl_access"; the default ACL gives
//   inherit-only entries) read as a Windows owner SID and allow entries.
//   Links among the folders above are followed, as Windows resolves
//   junctions; the last name is not (`entryKindResolvingFolders`).
// - **Who an id is**: uid 0 LocalSystem, a table account's uid that account;
//   gid 0 BUILTIN\Administrators, a gid equal to an account's uid that
//   account's private group (the account itself); others `S-1-22-1-<uid>` /
//   `S-1-22-2-<gid>`. The "other" class is BUILTIN\Users. Not running as
//   root, the process's own uid plays LocalSystem and its gid Administrators
//   (as for the trusted-roots store), so protections hold in form only.
// - **Rights of a permission triple** (`rightsOfPermissions`), on a folder:
//   r = list, read attributes and extended attributes, read control,
//   synchronise (0x1200a9 without traverse); x = traverse; w with x = add file,
//   add subfolder and delete child (0x46) — but with the sticky bit only add
//   file (0x2): names of others can then be neither removed nor renamed, and
//   POSIX cannot tell adding files from adding folders, so the pair counts as
//   adding files. On a file w = write, append, write attributes and extended
//   attributes. The owner's entry always holds write DAC (the owner may chmod).
//   ACL named entries and the group class are cut by the ACL mask.
// - **Presets** (`access_presets.cpp` holds the one table): the protected SDDL
//   texts of the system become owner, group and mode (owner and group root):
//   "Updates" tree 0755, "pending" 01777, ".keep" 0644, administrators-only
//   0770, "authorized" 01730 with the agent's private group (it may create and
//   rename its own files, not list). Applying removes any ACL;
//   `accessPresetText` gives back the table's text when the entry has exactly
//   that form, else "posix:<uid>:<gid>:<mode>[+acl]", so "changed" and
//   "unchanged" are told apart by text.
// - **Machine locks** (`MachineLock`): the mutex of a private namespace open
//   only to elevated administrators is an exclusive flock on
//   `locks/<namespace>/<name>.lock`; `locks` and the namespace folder belong
//   to the process's user (root) with mode 0700 and are refused otherwise, so
//   any other process gets no lock at all (`none`, told apart from `busy`).
//   The wait polls every 10 ms up to its time-out (a sleep may be handed in).
//   The file holds the holder's pid; a taker that finds the pid of a dead
//   process reports `abandoned` (the host released the flock when it died).
//   flock belongs to the open file description: two locks in one process
//   exclude each other too.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/files/files.h"

namespace platform {

namespace rights {
inline constexpr std::uint32_t listFolder = 0x1;        // read data / list folder
inline constexpr std::uint32_t addFile = 0x2;           // write data / add file
inline constexpr std::uint32_t addSubfolder = 0x4;      // append data / add subfolder
inline constexpr std::uint32_t readExtended = 0x8;
inline constexpr std::uint32_t writeExtended = 0x10;
inline constexpr std::uint32_t traverse = 0x20;         // execute / traverse
inline constexpr std::uint32_t deleteChild = 0x40;
inline constexpr std::uint32_t readAttributes = 0x80;
inline constexpr std::uint32_t writeAttributes = 0x100;
inline constexpr std::uint32_t deleteEntry = 0x10000;
inline constexpr std::uint32_t readControl = 0x20000;
inline constexpr std::uint32_t writeDac = 0x40000;
inline constexpr std::uint32_t writeOwner = 0x80000;
inline constexpr std::uint32_t synchronize = 0x100000;
inline constexpr std::uint32_t genericAll = 0x10000000;
inline constexpr std::uint32_t genericWrite = 0x40000000;
inline constexpr std::uint32_t genericRead = 0x80000000;
}  // namespace rights

// SIDs that only this layer's mapping produces.
namespace sids {
inline constexpr const char* creatorOwner = "S-1-3-0";
}

struct SecurityEntry {
    bool allow = true;
    bool inheritOnly = false;   // applies only to what is created below
    std::uint32_t mask = 0;
    std::string sid;
};

struct SecurityDescriptor {
    std::string ownerSid;
    bool hasAccessList = true;  // POSIX entries always have one
    std::vector<SecurityEntry> entries;
};

// The entry's kind as Windows name resolution sees it: links among the
// folders above are followed (as the system follows junctions), the last
// name itself is not.
EntryKind entryKindResolvingFolders(std::string_view winPath);

// Owner and access list of the entry at the path (same resolution as
// entryKindResolvingFolders). fileNotFound when missing.
Result<SecurityDescriptor> securityOf(std::string_view winPath);

// ---- the object checks ------------------------------------------------------
//
// An object's owner is a trusted account (LocalSystem, Administrators) when
// its host owner is root -- or, when this process is not root, the process's
// own user, which then plays the administrator. An access-allowed entry with
// write-type rights for an untrusted account is a group or other write bit;
// an allow entry with read rights for everyone (Users, Everyone, the agent's
// account) is the other read bit (with the search bit for a folder).

struct ObjectSecurity {
    bool ownerTrusted = false;      // owned by an administrator account
    bool othersMayWrite = false;    // some untrusted account holds write-type rights
    bool everyoneMayRead = false;   // read (and, for a folder, traverse) for every account
};

// The object's owner and access list, looked at without following a link
// (a link or mount point itself, or on the way, gives cantAccessFile).
Result<ObjectSecurity> objectSecurity(std::string_view path);

}  // namespace platform

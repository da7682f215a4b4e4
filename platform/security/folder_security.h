#pragma once
// Owners and access lists of the stand-in machine's files and folders, in
// Windows terms. The host keeps POSIX owners, groups, modes and (when a file
// has them) POSIX ACL entries; this layer reads them as a Windows security
// descriptor: an owner SID and a list of access entries with Windows rights.
// The one mapping from POSIX permissions to rights lives here (see the
// README's "Folder security" section).
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"
#include "platform/base/result.h"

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

// The SID a host uid or gid stands for: uid 0 LocalSystem, the uid of an
// account of the table that account; gid 0 the Administrators group, a gid
// equal to an account's uid that account's private group (the account
// itself). Not running as root, the process's own uid plays LocalSystem and
// its own gid Administrators. Unknown ids give "S-1-22-1-<uid>" and
// "S-1-22-2-<gid>".
std::string sidOfHostUser(uid_t uid);
std::string sidOfHostGroup(gid_t gid);

// The rights one POSIX permission triple (r=4, w=2, x=1) gives on a folder
// or file; `sticky` is the folder's sticky bit (restricted deletion).
std::uint32_t rightsOfPermissions(unsigned rwx, bool folder, bool sticky);

}  // namespace platform

#pragma once
// Reading owners and access lists of files and folders in Windows terms.
// The host keeps POSIX owners, groups, modes and (when a file has them)
// POSIX ACL entries; this layer reads them as a Windows security descriptor
// (an owner SID and access entries with Windows rights), and answers the
// questions the system asks of an object: is it owned by an administrator,
// may anyone else change it, may everyone read it.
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

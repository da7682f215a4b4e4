#pragma once
// Owners and access lists of files and folders, in the stand-in machine's
// owner-and-mode form, for the code that must tell whether only
// administrators can change an object and whether the agent can read it.
//
// An object's owner is a trusted account (LocalSystem, Administrators) when
// its host owner is root -- or, when this process is not root, the process's
// own user, which then plays the administrator. An access-allowed entry with
// write-type rights for an untrusted account is a group or other write bit;
// an allow entry with read rights for everyone (Users, Everyone, the agent's
// account) is the other read bit (with the search bit for a folder).
#include <string_view>

#include "platform/base/result.h"

namespace platform {

struct ObjectSecurity {
    bool ownerTrusted = false;      // owned by an administrator account
    bool othersMayWrite = false;    // some untrusted account holds write-type rights
    bool everyoneMayRead = false;   // read (and, for a folder, traverse) for every account
};

// The object's owner and access list, looked at without following a link
// (a link or mount point itself, or on the way, gives cantAccessFile).
Result<ObjectSecurity> objectSecurity(std::string_view path);

// Gives every account read (and, for a folder, traverse) rights and takes
// write-type rights away from untrusted accounts: the stand-in of an access
// list of one read-and-execute entry for the agent, inherited from a
// protected parent. The path must be a plain file or folder.
WinCode allowReadByEveryone(std::string_view path);

// Schedules the file for deletion at the next restart (MoveFileEx with
// MOVEFILE_DELAY_UNTIL_REBOOT): its path is added to the machine's list
// files/delete-at-restart.txt, one Windows path per line.
WinCode scheduleDeleteAtRestart(std::string_view path);

}  // namespace platform

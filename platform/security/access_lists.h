#pragma once
// Setting access lists on files and folders: the protected lists the system
// sets on its folders (each played by one owner-and-mode form, the table in
// access_presets.cpp and nowhere else; reading an entry back gives the one
// canonical text of the list whose form it has, so that a repair can tell
// "changed" from "unchanged"), an account's private folder, and read access
// for everyone.
#include <string>
#include <string_view>

#include "platform/base/win_error.h"

namespace platform {

// The texts of the table.
namespace presets {
// "Updates", and "removed" when it must be repaired: users list and read.
inline constexpr const char* updatesTree = "D:PAI(A;OICI;0x1200a9;;;BU)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
// "pending": users also add files; each creator may change only its own.
inline constexpr const char* pendingFolder =
    "D:PAI(A;;0x1200ab;;;BU)(A;OIIO;0x1301bf;;;CO)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
// ".keep": users read.
inline constexpr const char* keepMarker = "D:PAI(A;;FR;;;BU)(A;;FA;;;BA)(A;;FA;;;SY)";
// Administrators and LocalSystem only.
inline constexpr const char* adminOnly = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
}  // namespace presets

// "authorized": administrators only, plus the agent's service account, which
// may create files but neither list nor read the folder.
std::string grantsFolderPreset(std::string_view agentSid);

// Sets the preset on the entry (not following links): owner, group, mode,
// and any POSIX ACL removed. invalidParameter for a text outside the table,
// cantAccessFile for a link, fileNotFound when missing. Not running as root
// the owner and group stay the process's own (they play LocalSystem and the
// Administrators group).
WinCode applyAccessPreset(std::string_view winPath, std::string_view sddl);

// The preset text whose form the entry has; otherwise a description of its
// form ("posix:<uid>:<gid>:<octal mode>[+acl]"); empty when it cannot be read.
std::string accessPresetText(std::string_view winPath);

// True when the text is one of the lists this layer can set.
bool isAccessPreset(std::string_view sddl);

// The protected list "D:P(A;OICI;FA;;;<account>)(A;OICI;FA;;;SY)" -- full
// control for one account and LocalSystem, nothing inherited, nobody else --
// played as: the folder's owner the account's host user, its mode 0700. The
// folder is reached from its drive without following any link: a link or a mount
// point anywhere on the way (the folder itself included) gives
// winerr::cantAccessFile, a file in its place winerr::directory. When the
// process is not root the owner stays the current user.
WinCode protectFolderForAccount(std::string_view winPath, std::string_view accountName);

// Gives every account read (and, for a folder, traverse) rights and takes
// write-type rights away from untrusted accounts: the stand-in of an access
// list of one read-and-execute entry for the agent, inherited from a
// protected parent. The path must be a plain file or folder.
WinCode allowReadByEveryone(std::string_view path);

}  // namespace platform

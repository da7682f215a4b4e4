#pragma once
// Protected access lists on folders, in the stand-in machine's owner-and-mode
// form. The protected list "D:P(A;OICI;FA;;;<account>)(A;OICI;FA;;;SY)" --
// full control for one account and LocalSystem, nothing inherited, nobody
// else -- becomes: owner = the account's host user, mode 0700. LocalSystem is
// the host's root, which passes any mode.
#include <sys/types.h>

#include <string_view>

#include "platform/base/win_error.h"

namespace platform {

// The host user that plays an account: the owner of its folders and of its
// data-protection master key. Until the machine has an account table every
// account is played by the process's own user.
uid_t hostUserOfAccount(std::string_view accountName);

// Sets the folder's owner to the account's host user and its mode to 0700,
// reaching it from its drive without following any link: a link or a mount
// point anywhere on the way (the folder itself included) gives
// winerr::cantAccessFile, a file in its place winerr::directory. When the
// process is not root the owner stays the current user.
WinCode protectFolderForAccount(std::string_view winPath, std::string_view accountName);

}  // namespace platform

#pragma once
// The folders of a service account's profile, made by the service manager
// before it starts the account's process.
#include <optional>
#include <string>

#include "platform/base/win_error.h"
#include "platform/security/accounts.h"

namespace platform {

// Makes the profile of `accountName` and its AppData, Local and Roaming
// folders. Each folder is opened from the one above it without following a
// link, so a link the account planted inside its own profile never leads
// the manager to another file. Below the profile every folder is given to
// `owner` (when set) through its open handle and made private (mode 0700:
// the account and the machine's administrator only). A link or a file in
// place of a folder gives cantAccessFile (1920) or directory (267), and
// nothing below it is touched.
WinCode prepareServiceProfile(const std::string& accountName, std::optional<PosixUid> owner);

}  // namespace platform

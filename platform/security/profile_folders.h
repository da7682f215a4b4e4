#pragma once
// An account's profile and the folders in it that are the account's alone,
// as Windows gives a profile to its user: its hive, its notification area,
// its session's objects, its data-protection keys.
//
// Every folder is reached from its drive name by name, never following a
// link and never crossing into another volume, and is used through the
// handle held open: a link that someone swaps in between two steps never
// leads here to another file. The profile and the folders made in it are
// private to the account (mode 0700: the account and the machine's
// administrator only), so no other account can list, read or add to them.
#include <span>
#include <string>
#include <string_view>

#include "platform/base/win_error.h"
#include "platform/security/accounts.h"

namespace platform {

// A folder held open; `path()` names it through the held handle
// ("/proc/self/fd/<n>"), so names below it never go by the folders above.
class HeldFolder {
public:
    HeldFolder() = default;
    explicit HeldFolder(int fd) : fd_(fd) {}
    ~HeldFolder();
    HeldFolder(HeldFolder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    std::string path() const;

private:
    int fd_ = -1;
};

// The logon's step (and the service manager's before a service's start):
// makes the account's profile with AppData, Local and Roaming, each given to
// the account through its handle (when this process is root and the
// account has a uid of its own) and made private. A link or a file in
// place of a folder gives cantAccessFile (1920) or directory (267), and
// nothing below it is touched.
WinCode prepareProfile(const Account& account);

// Opens the folder `below` the account's profile (names one per level; the
// profile itself when empty). Each folder from the profile down must be the
// account's own or the administrator's and writable by no one else, else
// accessDenied (5). With `create` the missing folders below the profile are
// made private, when this process is the account or the administrator (who
// gives them to the account); the profile itself only when the process may
// make it (as prepareProfile would). Failures: pathNotFound (3) for a
// missing folder, cantAccessFile (1920) for a link or mount point on the
// way, directory (267) for a file in place of a folder.
Result<HeldFolder> openProfileFolder(const Account& account, std::span<const std::string_view> below, bool create);

}  // namespace platform

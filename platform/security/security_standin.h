#pragma once
// Stand-in only: how the machine plays accounts and access lists with host
// users, groups and modes, and setting its accounts up. Tests, tools and the
// broker use these; product code never needs them.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/security/access_lists.h"
#include "platform/security/accounts.h"

namespace platform {

// ---- accounts ----------------------------------------------------------------

// Adds an interactive user (next free rid from 1001, next free uid), or
// returns the one that exists.
Result<Account> addInteractiveUser(std::string_view name, bool administrator = false);
// Adds the virtual account of a service when missing, and returns it. As on
// Windows, "NT SERVICE\<name>" exists only while a service of that name is
// registered: the service manager calls this when it creates a service and
// retireServiceAccount when it removes one. A name registered again gets the
// uid it had.
Result<Account> ensureServiceAccount(std::string_view serviceName);
WinCode retireServiceAccount(std::string_view serviceName);

// The uid a process of this account runs with: its table uid when this
// process runs as root, else the current uid. None for groups.
std::optional<PosixUid> posixUidOf(const Account& account);
// The account a uid plays: uid 0 is LocalSystem when running as root;
// otherwise the table's account of that uid. Not running as root, the
// current uid is the interactive user of currentAccountName() when the
// table knows it, unless root made the table: then its uids are real for
// every process (a service switched to its uid sees the others' accounts).
std::optional<Account> accountOfUid(PosixUid uid);

// True when this process runs as root (the uids of the table are real).
bool accountsUseRealUids();

// ---- access lists as owners and modes -------------------------------------------

struct PosixAccessForm {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;  // permission bits and the sticky bit
    bool operator==(const PosixAccessForm&) const = default;
};

// The POSIX form of a preset text (the table's texts, the grants folder's
// with any known service SID); none for any other text.
std::optional<PosixAccessForm> posixFormOfPreset(std::string_view sddl);

// The host user that plays an account: the owner of its folders and of its
// data-protection master key. Until the machine has an account table every
// account is played by the process's own user.
uid_t hostUserOfAccount(std::string_view accountName);

// The SID a host uid or gid stands for: uid 0 LocalSystem, the uid of an
// account of the table that account; gid 0 the Administrators group, a gid
// equal to an account's uid that account's private group (the account
// itself). On a machine without real uids (its table not made by root) the
// process's own uid plays LocalSystem and its own gid Administrators; a
// process root switched to an account's uid sees the table. Unknown ids give "S-1-22-1-<uid>" and
// "S-1-22-2-<gid>".
// A machine whose table root made runs every account under its table uid,
// also as seen from a process that root switched to one of them (a service,
// or a user's program).
bool tableUidsAreReal();
std::string sidOfHostUser(uid_t uid);
std::string sidOfHostGroup(gid_t gid);

// The rights one POSIX permission triple (r=4, w=2, x=1) gives on a folder
// or file; `sticky` is the folder's sticky bit (restricted deletion).
std::uint32_t rightsOfPermissions(unsigned rwx, bool folder, bool sticky);

}  // namespace platform

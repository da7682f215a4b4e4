#pragma once
// Accounts of the stand-in machine: the names and SIDs the system speaks of,
// kept in a table in the machine root ("accounts/accounts.txt", made on
// first use), and the POSIX uid that plays each one.
//
// Uids: when this process runs as root, LocalSystem is uid 0 and every other
// account that logs on (virtual service accounts, interactive users) has a
// fixed high uid of its own, with no passwd entry and no host user created.
// When it does not run as root every account maps to the current uid; the
// service manager then tells accounts apart only by what it recorded for the
// processes it started and by what its same-uid callers declare.
//
// - The table `accounts/accounts.txt` (tab-separated: kind, domain, name, SID,
//   uid, administrator) is made on first use with LocalSystem
//   (`NT AUTHORITY\SYSTEM`, S-1-5-18) and, when not running as root, the host
//   login as interactive user. `addInteractiveUser` adds users
//   (`<computer>\<name>`, S-1-5-21-<machine>-<rid from 1001>).
// - Virtual accounts exist only while their service does, as on Windows: the
//   broker calls `ensureServiceAccount` when it creates a service (for
//   `NT SERVICE\<its name>`, and for an `NT SERVICE\` logon account) and
//   `retireServiceAccount` when it removes one. A retired row stays in the
//   table with the kind `retired`, so the name gets its uid back when a service
//   of that name is registered again; lookups do not see it. Tests that play an
//   installed service without a service manager call `ensureServiceAccount`. Well-known groups (BUILTIN\Administrators
//   S-1-5-32-544, Users, INTERACTIVE, SERVICE, Authenticated Users, Everyone)
//   and `NT SERVICE\TrustedInstaller` are built in.
// - Virtual service account SIDs: "S-1-5-80-" + five little-endian 32-bit
//   numbers from the first 20 bytes of the SHA-256 (libsodium) of the
//   upper-cased service name in UTF-16LE. Windows uses SHA-1 there, so the
//   numbers differ from a real machine's; TrustedInstaller keeps its real SID.
// - `lookupAccountName` takes `DOMAIN\name`, `.\name` or a bare name
//   ("LocalSystem" included); `lookupAccountSid` the SID text; unknown gives
//   1332. `tokenSids` lists the SIDs a process of the account carries
//   (LocalSystem and administrator users carry Administrators).
// - Uids: running as root, LocalSystem is uid 0, interactive users 61000+rid-1000,
//   service accounts 62001 on (no passwd entries, no host users). Not running
//   as root, every account is the current uid and the service manager tells
//   accounts apart only by its process records and by the accounts its
//   same-uid callers declare (`NEXORY_ACCOUNT`): there is no isolation then.
// - `processTokenAccount(pid)`: the broker's record for a service process;
//   else `NEXORY_ACCOUNT` from the process's initial environment when the
//   process is root's or our own uid's; else the account of its uid.
//   `currentAccountName()` is unchanged (NEXORY_ACCOUNT, else the host login).
// - `accountOfUid` reads uids through the table also in a process that is not
//   root when root made the table (`accounts.txt` owned by uid 0): a service
//   that the broker switched to its uid sees its clients' accounts (uid 0 is
//   LocalSystem, 61001 the first interactive user) as root does.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform {

using PosixUid = std::uint32_t;

enum class AccountKind {
    localSystem,      // NT AUTHORITY\SYSTEM, S-1-5-18
    serviceAccount,   // NT SERVICE\<service name>, S-1-5-80-...
    interactiveUser,  // <computer>\<name>, S-1-5-21-<machine>-<rid>
    group,            // BUILTIN\Administrators and the other well-known groups
};

struct Account {
    std::string domain;        // "NT AUTHORITY", "NT SERVICE", "BUILTIN", the computer name
    std::string name;          // "SYSTEM", "<service name>", "Administrators", "alice"
    std::string sid;           // SID text
    AccountKind kind = AccountKind::group;
    std::optional<PosixUid> uid;  // stand-in: the host uid that plays it when running as root; none for groups
    bool administrator = false;   // member of BUILTIN\Administrators

    // "DOMAIN\name".
    std::string fullName() const { return domain + "\\" + name; }
};

// Well-known SIDs.
namespace sids {
inline constexpr const char* localSystem = "S-1-5-18";
inline constexpr const char* administrators = "S-1-5-32-544";
inline constexpr const char* users = "S-1-5-32-545";
inline constexpr const char* interactive = "S-1-5-4";
inline constexpr const char* service = "S-1-5-6";
inline constexpr const char* authenticatedUsers = "S-1-5-11";
inline constexpr const char* everyone = "S-1-1-0";
inline constexpr const char* trustedInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
}  // namespace sids

// The SID of the virtual account "NT SERVICE\<serviceName>": "S-1-5-80-"
// and five decimal numbers. Windows takes them from the SHA-1 of the
// upper-cased name in UTF-16LE; here they are the first 20 bytes of its
// SHA-256 (libsodium), read as five little-endian 32-bit numbers. The one
// exception is TrustedInstaller, which keeps its well-known SID.
std::string serviceAccountSid(std::string_view serviceName);

// The machine's domain SID "S-1-5-21-a-b-c", from the machine identifier.
std::string machineDomainSid();

// Looks an account up by name: "DOMAIN\name", ".\name" or a bare name
// ("LocalSystem", "SYSTEM", "alice", "Administrators"), ignoring case.
// Unknown names fail with winerr::noneMapped (1332).
Result<Account> lookupAccountName(std::string_view name);
// Looks an account up by SID text; unknown SIDs fail with noneMapped.
Result<Account> lookupAccountSid(std::string_view sid);

// Every account of the table (not the well-known groups).
std::vector<Account> accountList();

// Member of BUILTIN\Administrators (LocalSystem is).
bool isAdministratorsMember(const Account& account);

// The SIDs a process of this account carries: its own and its groups
// (LocalSystem: Administrators; services: SERVICE, Users; interactive users:
// INTERACTIVE, Users, and Administrators when they are members; all:
// Everyone and Authenticated Users).
std::vector<std::string> tokenSids(const Account& account);

// The account a process runs as (its token user): the account the service
// manager recorded for a process it started; else the NEXORY_ACCOUNT its
// environment names (readable for processes of our uid or when root); else
// the account of its uid. Fails with winerr::invalidParameter (87) when no
// such process exists and noneMapped when nothing names an account.
Result<Account> processTokenAccount(std::uint32_t pid);

// A short name for objects kept per account (pipes of a user's session):
// 16 lower-case hexadecimal digits of a hash of the SID text, so that socket
// paths stay within the host's limit where a SID would not.
// A seam only tests use: the key a session pipe's name is made with.
std::string accountObjectKey(std::string_view sid);

}  // namespace platform

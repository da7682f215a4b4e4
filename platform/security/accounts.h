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
    std::string name;          // "SYSTEM", "TorvaNexoryTestAgent", "Administrators", "alice"
    std::string sid;           // SID text
    AccountKind kind = AccountKind::group;
    std::optional<PosixUid> uid;  // the uid that plays it when running as root; none for groups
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

// Member of BUILTIN\Administrators (LocalSystem is).
bool isAdministratorsMember(const Account& account);

// The SIDs a process of this account carries: its own and its groups
// (LocalSystem: Administrators; services: SERVICE, Users; interactive users:
// INTERACTIVE, Users, and Administrators when they are members; all:
// Everyone and Authenticated Users).
std::vector<std::string> tokenSids(const Account& account);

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

// The account a process runs as (its token user): the account the service
// manager recorded for a process it started; else the NEXORY_ACCOUNT its
// environment names (readable for processes of our uid or when root); else
// the account of its uid. Fails with winerr::invalidParameter (87) when no
// such process exists and noneMapped when nothing names an account.
Result<Account> processTokenAccount(std::uint32_t pid);

// A short name for objects kept per account (pipes of a user's session):
// 16 lower-case hexadecimal digits of a hash of the SID text, so that socket
// paths stay within the host's limit where a SID would not.
std::string accountObjectKey(std::string_view sid);

}  // namespace platform

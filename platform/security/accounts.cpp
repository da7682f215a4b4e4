/*
 * Keeps the machine's accounts in one tab-separated file and finds them by name, SID or uid, with
 * a built-in list of well-known accounts behind the lookups by name and SID. Lookups go through
 * loadTable, which reuses the last parsed rows while the file is unchanged and makes the file when
 * it is missing. Additions and retirements take the "accounts" lock, read the file afresh and
 * replace it whole, so they do not build on the kept rows. Retired service rows stay in the file,
 * hidden from lookups but counted when a new uid is chosen. A process is matched to an account by
 * its service record, then by a declared name, then by its uid.
 */
#include "platform/security/accounts.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/base/file_version.h"
#include "platform/base/host_state_file.h"
#include "platform/base/little_endian.h"
#include "platform/base/machine_standin.h"
#include "platform/security/security_standin.h"
#include "platform/services/process_records.h"
#include "platform/base/win_path.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr PosixUid firstUserUid = 61001;     // interactive users: 61000 + (rid - 1000)
constexpr PosixUid firstServiceUid = 62001;  // virtual service accounts, in the order they are made
constexpr std::uint32_t firstUserRid = 1001;

// These words go into the file, and kindFromWord must know each of them, or parse would skip the
// rows written with it.
const char* kindWord(AccountKind kind) {
    switch (kind) {
        case AccountKind::localSystem: return "system";
        case AccountKind::serviceAccount: return "service";
        case AccountKind::interactiveUser: return "user";
        case AccountKind::group: return "group";
    }
    return "group";
}

// "retired" is not a kind here; parse tests for that word before it calls this.
std::optional<AccountKind> kindFromWord(const std::string& word) {
    if (word == "system") return AccountKind::localSystem;
    if (word == "service") return AccountKind::serviceAccount;
    if (word == "user") return AccountKind::interactiveUser;
    if (word == "group") return AccountKind::group;
    return std::nullopt;
}

Account make(std::string domain, std::string name, std::string sid, AccountKind kind,
             std::optional<PosixUid> uid = std::nullopt, bool admin = false) {
    Account a;
    a.domain = std::move(domain);
    a.name = std::move(name);
    a.sid = std::move(sid);
    a.kind = kind;
    a.uid = uid;
    a.administrator = admin;
    return a;
}

// Accounts every machine has, not kept in the table.
const std::vector<Account>& wellKnownAccounts() {
    // None of these gets a uid, so posixUidOf gives none for them. accountOfUid searches only the
    // table and does not return them either.
    static const std::vector<Account> accounts = {
        make("BUILTIN", "Administrators", sids::administrators, AccountKind::group),
        make("BUILTIN", "Users", sids::users, AccountKind::group),
        make("NT AUTHORITY", "INTERACTIVE", sids::interactive, AccountKind::group),
        make("NT AUTHORITY", "SERVICE", sids::service, AccountKind::group),
        make("NT AUTHORITY", "Authenticated Users", sids::authenticatedUsers, AccountKind::group),
        make("", "Everyone", sids::everyone, AccountKind::group),
        make("NT SERVICE", "TrustedInstaller", sids::trustedInstaller, AccountKind::serviceAccount),
    };
    return accounts;
}

fs::path accountsFolder() { return facilityFolder("accounts"); }
fs::path tableFile() { return accountsFolder() / "accounts.txt"; }

std::string hostLoginName() {
    // An effective uid without a passwd entry is normal for the uids handed out here, hence the
    // fallback name.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
    return "user";
}

// A virtual account whose service is gone is no account; its row stays, as
// "retired", so that the name gets its uid back when a service of that name
// is registered again (files it owns stay its own, as SIDs do on Windows).
constexpr std::string_view retiredWord = "retired";

// The field order must match what parse expects. Domain and name are escaped because a tab or
// newline in them would break the row apart; "-" stands for no uid, which keeps it distinct from
// uid 0.
std::string renderRow(std::string_view kind, const Account& a) {
    return std::string(kind) + "\t" + hoststate::escapeField(a.domain) + "\t" + hoststate::escapeField(a.name) + "\t" +
           a.sid + "\t" + (a.uid ? std::to_string(*a.uid) : "-") + "\t" + (a.administrator ? "1" : "0") + "\n";
}

// Leaving `retired` out writes a file without retired rows, which is right only for a new table. A
// caller that rewrites an existing file must pass on the rows parse gave it, or their uids could
// be handed out again.
std::string render(const std::vector<Account>& accounts, const std::vector<Account>& retired = {}) {
    std::string text = "# kind\tdomain\tname\tsid\tuid\tadministrator\n";
    for (const auto& a : accounts) text += renderRow(kindWord(a.kind), a);
    for (const auto& a : retired) text += renderRow(retiredWord, a);
    return text;
}

// The accounts of the table; the retired service rows go to `retired`.
std::vector<Account> parse(const std::string& text, std::vector<Account>* retired = nullptr) {
    std::vector<Account> accounts;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Empty fields are kept, so a row with an empty domain still has its six fields.
        for (;;) {
            const auto tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        // Rows with another number of fields, an unknown kind or an unreadable uid are skipped.
        // Since writers render only what parse returned, such a row is gone after the next change
        // to the table.
        if (fields.size() != 6) continue;
        const bool isRetired = fields[0] == retiredWord;
        // The retired word takes the place of the kind, which is no loss because
        // retireServiceAccount retires service accounts only.
        const auto kind = isRetired ? std::optional<AccountKind>(AccountKind::serviceAccount) : kindFromWord(fields[0]);
        if (!kind) continue;
        std::optional<PosixUid> uid;
        if (fields[4] != "-") {
            char* end = nullptr;
            const unsigned long v = std::strtoul(fields[4].c_str(), &end, 10);
            // The first test refuses an empty field, the second one with something after the
            // digits, such as "62001x".
            if (end == fields[4].c_str() || *end != '\0') continue;
            uid = static_cast<PosixUid>(v);
        }
        Account row = make(hoststate::unescapeField(fields[1]), hoststate::unescapeField(fields[2]), fields[3], *kind,
                           uid, fields[5] == "1");
        if (!isRetired)
            accounts.push_back(std::move(row));
        else if (retired != nullptr)
            retired->push_back(std::move(row));
    }
    return accounts;
}

// Virtual service accounts are not there: each comes with its service.
std::vector<Account> initialTable() {
    std::vector<Account> accounts;
    accounts.push_back(make("NT AUTHORITY", "SYSTEM", sids::localSystem, AccountKind::localSystem, 0, true));
    // Not running as root, the host login is the machine's interactive user.
    if (::geteuid() != 0)
        accounts.push_back(make(computerName(), hostLoginName(), machineDomainSid() + "-" + std::to_string(firstUserRid),
                                AccountKind::interactiveUser, firstUserUid, false));
    return accounts;
}

// The table as last read, kept while its file is the same file unchanged
// (every write replaces it under a new inode): a lookup then costs one stat
// instead of a read and a parse of the whole table.
struct KeptTable {
    // Guards the three members below; path and seen say which file, in which state, the accounts
    // came from.
    std::mutex mutex;
    std::string path;
    struct ::stat seen {};
    std::vector<Account> accounts;
};

// Gives none when the file is missing or cannot be read, and loadTable then goes on to make it.
// The rows are returned as a copy, so a caller can use them after the mutex is released. Reading
// and parsing happen outside the mutex, so several threads may do the same work at once without
// harm to the result.
std::optional<std::vector<Account>> readTableKept() {
    static auto& kept = *new KeptTable();  // never destroyed: threads may look accounts up at exit
    const std::string path = tableFile().string();
    // Taken before the read and compared with a second stat after it. If a writer replaces the
    // file in between, the rows just parsed are still returned but not kept; otherwise old rows
    // could be stored under the new file's version and served until the next change.
    struct ::stat before {};
    if (::stat(path.c_str(), &before) != 0) return std::nullopt;
    {
        std::lock_guard lock(kept.mutex);
        // The path is compared as well, so that rows from one machine root are not served for
        // another.
        if (kept.path == path && sameFileVersion(kept.seen, before)) return kept.accounts;
    }
    auto text = hoststate::readWhole(path);
    if (!text) return std::nullopt;
    auto accounts = parse(*text);
    struct ::stat after {};
    // Kept only when the file did not change while it was read.
    if (::stat(path.c_str(), &after) == 0 && sameFileVersion(before, after)) {
        std::lock_guard lock(kept.mutex);
        kept.path = path;
        kept.seen = after;
        kept.accounts = accounts;
    }
    return accounts;
}

// The table, made on first use.
std::vector<Account> loadTable() {
    // Without a machine root there is no file to read or make: each call builds the initial
    // accounts anew and addToTable refuses to add any.
    if (machineRoot().empty()) return initialTable();
    if (auto table = readTableKept()) return std::move(*table);
    std::error_code ec;
    fs::create_directories(accountsFolder(), ec);
    hoststate::MachineStateLock lock("accounts");
    // Another process may have made the table between the first look and the lock. Without this
    // second read, the write below would replace its rows with the initial ones.
    if (auto text = hoststate::readWhole(tableFile())) return parse(*text);
    auto accounts = initialTable();
    hoststate::writeReplacing(tableFile(), render(accounts));
    return accounts;
}

// Splits "DOMAIN\name"; "." names the local computer.
std::pair<std::string, std::string> splitName(std::string_view full) {
    // Splits at the last backslash: ".\alice" gives "." and "alice", and a bare "alice" gives an
    // empty domain, which domainMatches accepts for every account.
    const auto slash = full.rfind('\\');
    if (slash == std::string_view::npos) return {"", std::string(full)};
    return {std::string(full.substr(0, slash)), std::string(full.substr(slash + 1))};
}

// With an empty domain the first account of that name wins, in the order of the list searched. The
// computer's name or "." reaches only users and LocalSystem, so ".\SYSTEM" is found but
// ".\Administrators" is not.
bool domainMatches(const Account& a, const std::string& domain) {
    if (domain.empty()) return true;
    if (equalsIgnoreCase(domain, a.domain)) return true;
    // ".\name" and "<computer>\name" name local accounts.
    return (domain == "." || equalsIgnoreCase(domain, computerName())) &&
           (a.kind == AccountKind::interactiveUser || a.kind == AccountKind::localSystem);
}

// Adds an account under the table's lock unless `exists` finds it first; a
// retired row that `exists` finds comes back as it was. `build` sees every
// row, retired ones included, so that no uid is handed out twice.
template <typename Exists, typename Build>
Result<Account> addToTable(Exists exists, Build build) {
    if (machineRoot().empty()) return Result<Account>::failure(winerr::notReady);
    // Called only so that the file exists. It has to come before the lock below, because loadTable
    // takes the same lock when it makes the file.
    loadTable();
    hoststate::MachineStateLock lock("accounts");
    if (!lock.held()) return Result<Account>::failure(winerr::accessDenied);
    std::vector<Account> retired;
    auto accounts = parse(hoststate::readWhole(tableFile()).value_or(""), &retired);
    // An account that is already there is returned unchanged and nothing is written.
    for (const auto& a : accounts)
        if (exists(a)) return a;
    std::optional<Account> added;
    for (auto it = retired.begin(); it != retired.end(); ++it)
        if (exists(*it)) {
            // The row moves from one list to the other, so the file still holds it once, with its
            // old SID and uid. The erase makes the iterator invalid, hence the break.
            added = *it;
            retired.erase(it);
            break;
        }
    if (!added) {
        std::vector<Account> all = accounts;
        all.insert(all.end(), retired.begin(), retired.end());
        added = build(all);
    }
    accounts.push_back(*added);
    // The account is returned only once it is in the file. After a failed write the caller gets no
    // uid, as the next addition could choose the same one.
    if (!hoststate::writeReplacing(tableFile(), render(accounts, retired)))
        return Result<Account>::failure(winerr::writeFault);
    return *added;
}

}  // namespace

std::string serviceAccountSid(std::string_view serviceName) {
    if (equalsIgnoreCase(serviceName, "TrustedInstaller")) return sids::trustedInstaller;
    // UTF-16LE of the upper-cased name (ASCII letters upper-cased; names are ASCII here).
    std::string bytes;
    // Each character becomes two bytes, low byte first, so "ab" is hashed as 41 00 42 00. Names
    // that differ only in letter case get one SID, in line with ensureServiceAccount, which treats
    // them as one account.
    for (const char c : serviceName) {
        const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        bytes += u;
        bytes += '\0';
    }
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::string sid = "S-1-5-80";
    // Reads hash bytes 0 to 19, four per number; the last 12 of the 32 bytes are not used.
    for (int i = 0; i < 5; ++i) sid += "-" + std::to_string(readLe32(hash + 4 * i));
    return sid;
}

std::string machineDomainSid() {
    const std::string id = machineIdentifier();
    unsigned char bytes[16] = {};
    std::size_t length = 0;
    // Three numbers need 12 bytes, which is 24 hex digits; the buffer takes up to 16 bytes, or 32
    // digits. An identifier that does not decode within these limits gives the fixed SID with
    // three zeros, so callers always get a SID to build on.
    if (id.size() < 24 || sodium_hex2bin(bytes, sizeof bytes, id.c_str(), id.size(), nullptr, &length, nullptr) != 0 ||
        length < 12)
        return "S-1-5-21-0-0-0";
    return "S-1-5-21-" + std::to_string(readLe32(bytes)) + "-" + std::to_string(readLe32(bytes + 4)) + "-" +
           std::to_string(readLe32(bytes + 8));
}

Result<Account> lookupAccountName(std::string_view text) {
    auto [domain, name] = splitName(text);
    if (name.empty()) return Result<Account>::failure(winerr::noneMapped);
    // "LocalSystem" is how service configurations name SYSTEM.
    if (equalsIgnoreCase(name, "LocalSystem") && (domain.empty() || domain == ".")) {
        // Replaced before the search so that the alias goes through the same matching as the full
        // name. With any other domain in front, "LocalSystem" is looked up as an ordinary name.
        name = "SYSTEM";
        domain = "NT AUTHORITY";
    }
    // The table comes before the well-known accounts, so a user named "Users" hides the group for
    // the bare name, while "BUILTIN\Users" still asks for the group.
    for (const auto& a : loadTable())
        if (equalsIgnoreCase(a.name, name) && domainMatches(a, domain)) return a;
    for (const auto& a : wellKnownAccounts())
        if (equalsIgnoreCase(a.name, name) && domainMatches(a, domain)) return a;
    return Result<Account>::failure(winerr::noneMapped);
}

Result<Account> lookupAccountSid(std::string_view sid) {
    // Retired rows are not in this list, so the SID of a removed service account fails until the
    // service is registered again.
    for (const auto& a : loadTable())
        if (equalsIgnoreCase(a.sid, sid)) return a;
    for (const auto& a : wellKnownAccounts())
        if (equalsIgnoreCase(a.sid, sid)) return a;
    return Result<Account>::failure(winerr::noneMapped);
}

std::vector<Account> accountList() { return loadTable(); }

Result<Account> addInteractiveUser(std::string_view name, bool administrator) {
    // A backslash would make splitName take part of the name for a domain.
    if (name.empty() || name.find('\\') != std::string_view::npos || name.find('\t') != std::string_view::npos ||
        name.find('\n') != std::string_view::npos)
        return Result<Account>::failure(winerr::invalidName);
    const std::string wanted(name);
    // When the user already exists its row comes back as it is, and `administrator` has no effect
    // on it.
    return addToTable(
        [&](const Account& a) { return a.kind == AccountKind::interactiveUser && equalsIgnoreCase(a.name, wanted); },
        [&](const std::vector<Account>& accounts) {
            // Takes one more than the highest rid in use and leaves gaps alone: with SIDs ending
            // in 1001 and 1003 the new rid is 1004 and the uid 61001 + 3 = 61004. The first user
            // gets 1001 and 61001.
            std::uint32_t rid = firstUserRid;
            for (const auto& a : accounts)
                if (a.kind == AccountKind::interactiveUser) {
                    const auto dash = a.sid.rfind('-');
                    rid = std::max(rid, static_cast<std::uint32_t>(std::strtoul(a.sid.c_str() + dash + 1, nullptr, 10)) + 1);
                }
            return make(computerName(), wanted, machineDomainSid() + "-" + std::to_string(rid),
                        AccountKind::interactiveUser, firstUserUid + (rid - firstUserRid), administrator);
        });
}

Result<Account> ensureServiceAccount(std::string_view serviceName) {
    if (serviceName.empty() || serviceName.find_first_of("\\/\t\n") != std::string_view::npos)
        return Result<Account>::failure(winerr::invalidName);
    const std::string wanted(serviceName);
    // This account is built in and has no row, so it is answered from the well-known list and
    // carries no uid.
    if (equalsIgnoreCase(wanted, "TrustedInstaller")) return lookupAccountName("NT SERVICE\\TrustedInstaller");
    return addToTable(
        [&](const Account& a) { return a.kind == AccountKind::serviceAccount && equalsIgnoreCase(a.name, wanted); },
        [&](const std::vector<Account>& accounts) {
            // Retired rows count too: with 62001 in use and 62002 retired, the next service gets
            // 62003. Reusing 62002 would give the new service the files of the old one.
            PosixUid uid = firstServiceUid;
            for (const auto& a : accounts)
                if (a.kind == AccountKind::serviceAccount && a.uid) uid = std::max(uid, *a.uid + 1);
            return make("NT SERVICE", wanted, serviceAccountSid(wanted), AccountKind::serviceAccount, uid);
        });
}

WinCode retireServiceAccount(std::string_view serviceName) {
    if (machineRoot().empty()) return winerr::notReady;
    // The built-in account cannot be retired, so there is nothing to do and the caller sees
    // success.
    if (equalsIgnoreCase(serviceName, "TrustedInstaller")) return winerr::success;
    loadTable();
    hoststate::MachineStateLock lock("accounts");
    if (!lock.held()) return winerr::accessDenied;
    std::vector<Account> retired;
    auto accounts = parse(hoststate::readWhole(tableFile()).value_or(""), &retired);
    const auto it = std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) {
        return a.kind == AccountKind::serviceAccount && equalsIgnoreCase(a.name, serviceName);
    });
    // An account that is not in the table counts as done, so retiring the same service twice
    // succeeds both times.
    if (it == accounts.end()) return winerr::success;
    // Copied before the erase, which makes the iterator invalid. Both lists go out in a single
    // write, so the file goes from active to retired with no state in which the row is missing.
    retired.push_back(*it);
    accounts.erase(it);
    return hoststate::writeReplacing(tableFile(), render(accounts, retired)) ? winerr::success : winerr::writeFault;
}

bool isAdministratorsMember(const Account& account) {
    return account.kind == AccountKind::localSystem || account.administrator;
}

std::vector<std::string> tokenSids(const Account& account) {
    std::vector<std::string> out;
    // No process runs as a group, so a group has no token and the list stays empty. For other
    // accounts the account's own SID comes first.
    if (account.kind == AccountKind::group) return out;
    out.push_back(account.sid);
    switch (account.kind) {
        case AccountKind::localSystem: break;
        case AccountKind::serviceAccount:
            out.push_back(sids::service);
            out.push_back(sids::users);
            break;
        case AccountKind::interactiveUser:
            out.push_back(sids::interactive);
            out.push_back(sids::users);
            break;
        case AccountKind::group: break;
    }
    if (isAdministratorsMember(account)) out.push_back(sids::administrators);
    out.push_back(sids::everyone);
    out.push_back(sids::authenticatedUsers);
    return out;
}

// Asked anew at each call, so the answer changes when the process switches its effective uid.
bool accountsUseRealUids() { return ::geteuid() == 0; }

std::optional<PosixUid> posixUidOf(const Account& account) {
    // Tested before the root check, so a group or an account without a uid has none in either mode
    // and does not pass for the current user.
    if (account.kind == AccountKind::group || !account.uid) return std::nullopt;
    if (!accountsUseRealUids()) return static_cast<PosixUid>(::geteuid());
    return account.uid;
}

bool tableUidsAreReal() {
    if (accountsUseRealUids()) return true;
    struct stat st{};
    return !machineRoot().empty() && ::stat(tableFile().c_str(), &st) == 0 && st.st_uid == 0;
}

std::optional<Account> accountOfUid(PosixUid uid) {
    if (tableUidsAreReal()) {
        for (const auto& a : loadTable())
            if (a.uid && *a.uid == uid && a.kind != AccountKind::group) return a;
        return std::nullopt;
    }
    // Here all accounts share our uid, so a foreign uid cannot be matched to a row, and our own is
    // taken to mean the person logged in.
    if (uid != ::geteuid()) return std::nullopt;
    // The bare login name may also match a service account or a group, so the kind is checked. In
    // that case, or when the table has no such name, the next step finds or adds the interactive
    // user.
    if (auto a = lookupAccountName(hostLoginName()); a && a->kind == AccountKind::interactiveUser) return *a;
    if (auto a = addInteractiveUser(hostLoginName())) return *a;
    return std::nullopt;
}

namespace {

std::optional<PosixUid> processUid(std::uint32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        unsigned long real = 0, effective = 0;
        // The line lists the real uid first and the effective one second. The effective one is
        // used: for "Uid: 1000 62001" the result is 62001.
        if (fields >> real >> effective) return static_cast<PosixUid>(effective);
    }
    return std::nullopt;
}

// The entries are separated by zero bytes and compared from their start, so the name inside
// another variable's value does not match. An entry with an empty value is passed over. An
// environment that cannot be read counts as nothing declared.
std::optional<std::string> declaredAccount(std::uint32_t pid) {
    const auto environ = hoststate::readWhole("/proc/" + std::to_string(pid) + "/environ");
    if (!environ) return std::nullopt;
    const std::string key = std::string(accountVariable) + "=";
    std::size_t start = 0;
    while (start < environ->size()) {
        const auto end = environ->find('\0', start);
        const std::string entry = environ->substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (entry.rfind(key, 0) == 0 && entry.size() > key.size()) return entry.substr(key.size());
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

Result<Account> processTokenAccount(std::uint32_t pid) {
    // The record comes first because, without root, service processes share one uid and the later
    // steps could not tell them apart. If the recorded name is no longer an account, the search
    // goes on below.
    if (auto record = serviceProcessOf(pid)) {
        if (auto a = lookupAccountName(record->account)) return a;
    }
    // Without a readable uid there is no process to speak of, which callers see as
    // invalidParameter; a process whose uid fits no account ends in noneMapped instead.
    const auto uid = processUid(pid);
    if (!uid) return Result<Account>::failure(winerr::invalidParameter);
    // A declared account counts only from processes that could take any
    // account anyway: root's and our own.
    if (*uid == 0 || *uid == ::geteuid()) {
        if (auto declared = declaredAccount(pid)) {
            // A declared name that is unknown or names a group is ignored, and the uid decides.
            if (auto a = lookupAccountName(*declared); a && a->kind != AccountKind::group) return a;
        }
    }
    if (auto a = accountOfUid(*uid)) return *a;
    return Result<Account>::failure(winerr::noneMapped);
}

// Hashes the text as given, without folding case, so callers must pass one spelling of a SID;
// lookupAccountSid, by contrast, ignores case.
std::string accountObjectKey(std::string_view sid) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (const char c : sid) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    // Room for 16 digits and the closing zero. The format pads with leading zeros, so the key has
    // the same length for every SID.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace platform

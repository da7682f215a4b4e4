/*
 * Plays a Windows machine out of one root folder on the host: it turns Windows paths into host
 * paths and back, places account profiles, and keeps named facts in a text file. The root comes
 * from machineRoot, which reads the environment at each call; without one, path queries give
 * nothing and facts are empty or take their fallback. useMachineRoot sets that variable and has
 * prepareMachine lay out the folders the other calls expect. Facts are read from disk for each
 * query, so another process's change shows at once, and they are changed through changeFacts,
 * which holds a lock file from the read to the rewrite.
 */
#include "platform/base/machine_standin.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/stat.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/base/host_state_file.h"
#include "platform/base/win_path.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// Held by useMachineRoot while it sets the variable and lays out the folders, so two threads
// switching roots do not interleave those steps.
std::mutex rootMutex;

fs::path drivesFolder(const fs::path& root) { return root / "drives"; }

// Drive folders are upper case on the host, so either case of a letter reaches the same one: 'd'
// becomes 'd' - 'a' + 'A' = 'D'. Anything outside a to z passes unchanged.
fs::path driveFolder(const fs::path& root, char letter) {
    return drivesFolder(root) / std::string(1, static_cast<char>(letter >= 'a' ? letter - 'a' + 'A' : letter));
}

// Finds an existing entry of `folder` whose name equals `name` ignoring case.
std::optional<std::string> findIgnoringCase(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    // The exact spelling wins and saves the scan. symlink_status does not follow links, so a link
    // whose target is gone still counts as an existing entry.
    if (fs::symlink_status(folder / name, ec).type() != fs::file_type::not_found) return name;
    // An unreadable folder sets `ec` and ends the loop, which then reads as "no such entry". If
    // several entries differ only in case, the first one the host lists is taken.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        if (equalsIgnoreCase(candidate, name)) return candidate;
    }
    return std::nullopt;
}

// Puts the content under a temporary name first and links it to the final name once complete, so
// nobody reads a half-written file. The temporary name carries the process id to keep two
// processes from writing the same one, and it lies in the same folder because a hard link cannot
// cross file systems.
void writeIfMissing(const fs::path& file, const std::string& content) {
    std::error_code ec;
    if (fs::exists(file, ec)) return;
    const fs::path temp = file.string() + ".tmp" + std::to_string(::getpid());
    {
        // The inner block closes the stream, which flushes the content before the link below makes
        // it visible.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << content;
    }
    // Hard link then unlink: a racing writer can never replace a made identifier.
    if (::link(temp.c_str(), file.c_str()) != 0) {
        // Another process made it first; theirs stands.
    }
    fs::remove(temp, ec);
}

fs::path factsFile(const fs::path& root) { return root / "machine" / "facts.txt"; }

// Parses "key=value" lines into a sorted map. The split is at the first '=', so "a=b=c" gives key
// "a" and value "b=c"; a line without '=' is skipped, and a later line replaces an earlier one
// with the same key. A missing root or file gives an empty map.
std::map<std::string, std::string, std::less<>> readFacts() {
    std::map<std::string, std::string, std::less<>> facts;
    const fs::path root = machineRoot();
    if (root.empty()) return facts;
    std::ifstream in(factsFile(root));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A carriage return was dropped above, so a file with Windows line ends gives the same
        // values.
        const auto eq = line.find('=');
        if (eq != std::string::npos) facts[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return facts;
}

// Rewrites the facts file with `change` applied, under the machine's lock
// of that file so that two writers never lose each other's facts.
void changeFacts(const std::function<void(std::map<std::string, std::string, std::less<>>&)>& change) {
    const fs::path root = machineRoot();
    if (root.empty()) return;
    // Taken before the facts are read: with the read outside the lock, a change made by another
    // process in between would be overwritten.
    hoststate::FileLock lock(root / "machine" / "facts.lock");
    auto facts = readFacts();
    change(facts);
    // The whole file is rebuilt from the map, so a rewrite sorts the keys and drops repeated keys
    // and lines that held no '='.
    std::string text;
    for (const auto& [key, value] : facts) text += key + "=" + value + "\n";
    hoststate::writeReplacing(factsFile(root), text);
}

// Changes ASCII letters only, whatever the locale; the bytes of a multi-byte character stay as
// they are.
std::string asciiCase(std::string text, bool upper) {
    for (char& c : text) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Unlike machineFact, treats a key with an empty value like a missing one and gives the fallback
// for both.
std::string fact(const std::string& key, const std::string& fallback) {
    const auto facts = readFacts();
    const auto it = facts.find(key);
    return it == facts.end() || it->second.empty() ? fallback : it->second;
}

}  // namespace

fs::path machineRoot() {
    const char* value = std::getenv(machineRootVariable);
    if (value == nullptr || *value == '\0') return {};
    return fs::path(value);
}

// The variable is set in the environment rather than kept in a static, so that child processes
// inherit the root and machineRoot finds it without further state.
void useMachineRoot(const fs::path& root) {
    std::lock_guard lock(rootMutex);
    ::setenv(machineRootVariable, root.c_str(), 1);
    prepareMachine(root);
}

// May run again on a root already laid out: existing folders are kept, and writeIfMissing leaves
// the facts and the identifier untouched. Folder errors are ignored here and show later, when a
// path is not found.
void prepareMachine(const fs::path& root) {
    std::error_code ec;
    fs::create_directories(driveFolder(root, 'C'), ec);
    fs::create_directories(root / "machine", ec);
    const fs::path c = driveFolder(root, 'C');
    for (const char* folder : {"Program Files/Common Files", "ProgramData", "Windows/System32", "Windows/ServiceProfiles",
                               "Users/Public"})
        fs::create_directories(c / folder, ec);
    // The hives of SIDs without a profile; the administrator's alone (a
    // user's own hive lives in its profile, see registry.h). An earlier
    // machine let every account write here: no longer.
    fs::create_directories(root / "registry" / "users", ec);
    // lstat does not follow a link at this name, so the mode is changed only on a real directory
    // owned by the effective user. The mask 07777 includes the set-id and sticky bits, so 01777 is
    // brought to 0755 just as 0777 is.
    struct stat users {};
    if (::lstat((root / "registry" / "users").c_str(), &users) == 0 && S_ISDIR(users.st_mode) &&
        users.st_uid == ::geteuid() && (users.st_mode & 07777) != 0755)
        ::chmod((root / "registry" / "users").c_str(), 0755);
    // The event log's standard channels, which every Windows has from the
    // start; the machine writes into them, every account reads them.
    for (const char* channel : {"Application", "System"}) fs::create_directories(root / "eventlog" / channel, ec);
    // These values match the fallbacks passed to fact() further down; keep the two in step, or a
    // machine without the file will report something else than a new one.
    writeIfMissing(root / "machine" / "facts.txt",
                   "computerName=NEXORY-PC\nosName=Windows 11 Pro\nosVersion=10.0.22631\narchitecture=x64\n");
    // libsodium has to be initialised before its random generator is used. A negative result is a
    // failure, while 1 means it was already initialised; on failure no identifier file is written.
    if (sodium_init() < 0) return;
    unsigned char id[16];
    randombytes_buf(id, sizeof id);
    // Two digits per byte and the closing null: 16 bytes need 33 characters.
    char hex[sizeof id * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, id, sizeof id);
    // A fresh identifier is drawn at each run but kept only if the file does not exist yet, which
    // is what makes the first one permanent.
    writeIfMissing(root / "machine" / "machine-id", std::string(hex) + "\n");
}

void addDrive(char letter) {
    const fs::path root = machineRoot();
    if (root.empty()) return;
    std::error_code ec;
    fs::create_directories(driveFolder(root, letter), ec);
}

bool driveExists(char letter) {
    const fs::path root = machineRoot();
    if (root.empty()) return false;
    std::error_code ec;
    return fs::is_directory(driveFolder(root, letter), ec);
}

// Tries the spelling given with a single look-up, and walks the path name by name only if that
// finds nothing.
std::optional<fs::path> toHostPath(std::string_view winPath) {
    const auto parsed = parseWinPath(winPath);
    if (!parsed.path) return std::nullopt;
    const fs::path root = machineRoot();
    if (root.empty()) return std::nullopt;
    fs::path host = driveFolder(root, parsed.path->drive);
    std::error_code ec;
    // Every name spelled as on the host: one look-up finds them all, and an
    // entry found shows the drive is there.
    fs::path exact = host;
    for (const auto& name : parsed.path->names) exact /= name;
    const auto type = fs::symlink_status(exact, ec).type();
    // not_found means the look-up worked and the entry is missing; none means the status could not
    // be read. A bare drive such as "C:\" has no names and goes on to the directory check.
    if (!parsed.path->names.empty() && type != fs::file_type::not_found && type != fs::file_type::none) return exact;
    if (!fs::is_directory(host, ec)) return std::nullopt;
    // Reached for the drive's own folder, or when the status could not be read; searching for
    // other spellings would not help in either case.
    if (type != fs::file_type::not_found) return exact;
    // With only "Program Files" on the host, "c:\program files\New\a.txt" takes the host's
    // spelling for the first name. "New" is missing, so `resolving` turns false, and "New" and
    // "a.txt" are appended as given without scanning folders that cannot exist.
    bool resolving = true;
    for (const auto& name : parsed.path->names) {
        if (resolving) {
            if (auto found = findIgnoringCase(host, name)) {
                host /= *found;
                continue;
            }
            resolving = false;
        }
        host /= name;
    }
    return host;
}

namespace {

// The drives folder in its canonical form, read once per machine root.
fs::path canonicalDrives(const fs::path& root) {
    static std::mutex mutex;
    static fs::path cachedRoot, cachedDrives;
    std::lock_guard lock(mutex);
    // A failed canonicalisation leaves the cached path empty, which makes the next call try again
    // instead of keeping the failure.
    if (root != cachedRoot || cachedDrives.empty()) {
        std::error_code ec;
        cachedDrives = fs::weakly_canonical(drivesFolder(root), ec);
        cachedRoot = root;
    }
    return cachedDrives;
}

// The Windows form of a canonical host path: inside the drives folder.
std::optional<std::string> windowsFormOf(const fs::path& drives, const fs::path& full) {
    // Compares whole path components, so "/m/drives2/C" is not taken to lie inside "/m/drives".
    // With drives "/m/drives", the path "/m/drives/C/Users/a" leaves "C", "Users" and "a", giving
    // "C:\Users\a".
    auto d = drives.begin();
    auto f = full.begin();
    for (; d != drives.end(); ++d, ++f)
        if (f == full.end() || *d != *f) return std::nullopt;
    if (f == full.end()) return std::nullopt;
    const std::string letter = f->string();
    // The component below the drives folder has to be a single character; a longer name there is
    // no drive.
    if (letter.size() != 1) return std::nullopt;
    std::string out = letter + ":";
    ++f;
    if (f == full.end()) return out + "\\";
    for (; f != full.end(); ++f) {
        // A trailing slash shows up as an empty last component, which would otherwise add a stray
        // backslash.
        if (f->empty()) continue;
        out += "\\" + f->string();
    }
    return out;
}

}  // namespace

std::optional<std::string> fromHostPath(const fs::path& hostPath) {
    const fs::path root = machineRoot();
    if (root.empty()) return std::nullopt;
    std::error_code ec;
    // Only the folders above are made canonical: the last name may be a link,
    // which names itself, not its target.
    const fs::path parent = fs::weakly_canonical(hostPath.parent_path(), ec);
    const fs::path full = hostPath.has_filename() ? parent / hostPath.filename() : parent;
    return windowsFormOf(canonicalDrives(root), full);
}

std::optional<std::string> fromResolvedHostPath(const fs::path& hostPath) {
    const fs::path root = machineRoot();
    if (root.empty()) return std::nullopt;
    // Only the text is normalised, without asking the file system, so the caller must pass a path
    // free of links.
    return windowsFormOf(canonicalDrives(root), hostPath.lexically_normal());
}

std::string programFilesFolder() { return "C:\\Program Files"; }
std::string commonFilesFolder() { return "C:\\Program Files\\Common Files"; }
std::string programDataFolder() { return "C:\\ProgramData"; }
std::string windowsFolder() { return "C:\\Windows"; }
std::string usersFolder() { return "C:\\Users"; }

// An empty variable counts as unset. The effective user id is used, so the name follows the rights
// the process runs with.
std::string currentAccountName() {
    if (const char* value = std::getenv(accountVariable); value != nullptr && *value != '\0') return value;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
    return "user";
}

// The service prefix and the system account are tested before the domain is cut off; otherwise "NT
// SERVICE\Foo" would end up in C:\Users\Foo. For other accounts "CORP\anna" and "anna" share
// C:\Users\anna.
std::string profileFolder(std::string_view accountName) {
    constexpr std::string_view servicePrefix = "NT SERVICE\\";
    if (startsWithIgnoreCase(accountName, servicePrefix))
        return windowsFolder() + "\\ServiceProfiles\\" + std::string(accountName.substr(servicePrefix.size()));
    if (equalsIgnoreCase(accountName, "LocalSystem") || equalsIgnoreCase(accountName, "NT AUTHORITY\\SYSTEM") ||
        accountName == "S-1-5-18")
        return windowsFolder() + "\\System32\\config\\systemprofile";
    std::string_view user = accountName;
    if (const auto slash = user.rfind('\\'); slash != std::string_view::npos) user = user.substr(slash + 1);
    return usersFolder() + "\\" + std::string(user);
}

std::string localAppDataFolder(std::string_view accountName) {
    return profileFolder(accountName) + "\\AppData\\Local";
}
std::string roamingAppDataFolder(std::string_view accountName) {
    return profileFolder(accountName) + "\\AppData\\Roaming";
}
std::string currentLocalAppData() { return localAppDataFolder(currentAccountName()); }
std::string currentRoamingAppData() { return roamingAppDataFolder(currentAccountName()); }
std::string currentProfileFolder() { return profileFolder(currentAccountName()); }

std::string computerName() { return fact("computerName", "NEXORY-PC"); }
std::string osProductName() { return fact("osName", "Windows 11 Pro"); }
std::string osVersionText() { return fact("osVersion", "10.0.22631"); }
std::string nativeArchitecture() { return fact("architecture", "x64"); }

std::string computerNameEx(ComputerNameKind kind) {
    const std::string name = computerName();
    // "build-workstation-7" is cut to its first 15 characters and becomes "BUILD-WORKSTATI".
    if (kind == ComputerNameKind::netBios) return asciiCase(name.substr(0, 15), true);
    const std::string host = asciiCase(name, false);
    if (kind == ComputerNameKind::dnsHostname) return host;
    const std::string domain = machineFact("dnsDomain");
    return domain.empty() ? host : host + "." + domain;
}

std::string accountDisplayName(std::string_view accountName) {
    if (const auto slash = accountName.rfind('\\'); slash != std::string_view::npos)
        accountName = accountName.substr(slash + 1);
    return machineFact("displayName." + std::string(accountName));
}

std::string machineFact(std::string_view key) {
    // The map's transparent comparator lets find take the string_view without building a string.
    const auto facts = readFacts();
    const auto it = facts.find(key);
    return it == facts.end() ? std::string() : it->second;
}

std::vector<std::string> machineFactList(std::string_view key) {
    const auto facts = readFacts();
    std::vector<std::string> values;
    // The first gap ends the list: with ".0", ".1" and ".3" present, two values are returned.
    for (std::size_t i = 0;; ++i) {
        const auto it = facts.find(std::string(key) + "." + std::to_string(i));
        if (it == facts.end()) return values;
        values.push_back(it->second);
    }
}

void setMachineFact(std::string_view key, std::string_view value) {
    changeFacts([&](auto& facts) {
        if (value.empty())
            facts.erase(std::string(key));
        else
            facts[std::string(key)] = std::string(value);
    });
}

void setMachineFactList(std::string_view key, const std::vector<std::string>& values) {
    changeFacts([&](auto& facts) {
        const std::string prefix = std::string(key) + ".";
        // All old entries go first, or writing one value over a list of three would leave ".1" and
        // ".2" behind for machineFactList to pick up. Only names with nothing but digits after the
        // dot are removed, so "<key>.name" stays.
        for (auto it = facts.begin(); it != facts.end();) {
            const std::string_view name = it->first;
            const bool numbered = name.starts_with(prefix) && name.size() > prefix.size() &&
                                  name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos;
            it = numbered ? facts.erase(it) : std::next(it);
        }
        for (std::size_t i = 0; i < values.size(); ++i) facts[prefix + std::to_string(i)] = values[i];
    });
}

std::string machineIdentifier() {
    const fs::path root = machineRoot();
    if (root.empty()) return {};
    std::ifstream in(root / "machine" / "machine-id");
    std::string id;
    std::getline(in, id);
    return id;
}

fs::path facilityFolder(std::string_view name) {
    const fs::path root = machineRoot();
    // An empty root must give an empty path: joining it with the name would give a path relative
    // to the working directory.
    if (root.empty()) return {};
    return root / std::string(name);
}

}  // namespace platform

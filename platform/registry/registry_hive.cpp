#include "platform/registry/internal/registry_hive.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/host_state_file.h"
#include "platform/base/machine_standin.h"
#include "platform/security/accounts.h"
#include "platform/security/profile_folders.h"
#include "platform/security/security_standin.h"

namespace platform::reg::detail {

namespace {

constexpr std::string_view magic = "NXREG1";
constexpr WinCode badHive = 1009;       // ERROR_BADDB
constexpr WinCode cantWrite = 1016;     // ERROR_REGISTRY_IO_FAILED

char lower(char c) noexcept { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool nameBefore(std::string_view a, std::string_view b) noexcept {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

std::string hex(const std::vector<std::uint8_t>& data) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (const std::uint8_t b : data) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> unhex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned v = 0;
        const auto r = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, v, 16);
        if (r.ec != std::errc() || r.ptr != text.data() + 2 * i + 2) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(v);
    }
    return out;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return out;
        start = tab + 1;
    }
}

template <typename T>
std::optional<T> number(std::string_view text) {
    T v{};
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

void write(const Node& node, std::size_t depth, std::string& out) {
    out += "K\t" + std::to_string(depth) + '\t' + hoststate::escapeField(node.name) + '\n';
    for (const StoredValue& v : node.values)
        out += "V\t" + hoststate::escapeField(v.name) + '\t' + std::to_string(v.type) + '\t' + hex(v.data) + '\n';
    for (const auto& c : node.children) write(*c, depth + 1, out);
}

std::filesystem::path loadedFile() { return registryFolder() / "loaded-hives.txt"; }

bool ensureFolders() {
    std::error_code ec;
    std::filesystem::create_directories(registryFolder() / "users", ec);
    return !ec;
}

// Every write runs from its temporary file to the rename under the lock of
// what it writes (the machine's registry lock for HKLM and the list of
// loaded hives, a user's hive for that hive), so a temporary file of it seen
// under that lock was left by a writer that died mid-write. Swept once per
// process, folder and file; the caller holds the lock.
struct Swept {
    std::mutex mutex;
    std::set<std::tuple<std::string, dev_t, ino_t, std::string>> files;
};

Swept& swept() {
    static auto& done = *new Swept();  // never destroyed: threads may write the registry at exit
    return done;
}

// Whether this process swept the folder for the file already.
bool sweptAlready(const std::filesystem::path& folder, const std::string& fileName) {
    struct stat held {};
    if (::stat(folder.c_str(), &held) != 0) return true;  // nothing to sweep
    std::lock_guard guard(swept().mutex);
    return swept().files.count({machineRoot().string(), held.st_dev, held.st_ino, fileName}) != 0;
}

void clearInterruptedWrites(const std::filesystem::path& folder, const std::string& fileName) {
    struct stat held {};
    if (::stat(folder.c_str(), &held) != 0) return;
    {
        std::lock_guard guard(swept().mutex);
        if (!swept().files.insert({machineRoot().string(), held.st_dev, held.st_ino, fileName}).second) return;
    }
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kindError;
        if (!it->is_regular_file(kindError) || it->is_symlink(kindError)) continue;
        if (hoststate::isReplacingTemporary(it->path().filename().string(), fileName))
            std::filesystem::remove(it->path(), kindError);
    }
}

// How long a writer waits for a user's hive that another process of its
// owner keeps locked.
constexpr std::chrono::seconds userHiveWait{5};

// The lock of one user's hive: an exclusive lock on the hive file itself.
// The file is its owner's alone (mode 0600), so no other user can open it,
// let alone hold its lock, and the lock of the machine's own hive is not
// shared with users. Writers replace the hive whole, so the lock is taken
// again when the name has moved on to a newer file meanwhile. Only the
// owner and the administrator make a missing hive (an empty one).
class UserHiveLock {
public:
    UserHiveLock(const std::filesystem::path& file, std::optional<PosixUid> owner) {
        const bool mayMake = !owner || *owner == ::geteuid() || ::geteuid() == 0;
        const auto deadline = std::chrono::steady_clock::now() + userHiveWait;
        while (std::chrono::steady_clock::now() < deadline) {
            fd_ = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (fd_ < 0 && errno == ENOENT && mayMake) {
                fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (fd_ < 0 && errno == EEXIST) continue;
                if (fd_ >= 0 && owner && ::geteuid() == 0 && ::fchown(fd_, *owner, *owner) != 0) {
                    release();
                    return;
                }
            }
            if (fd_ < 0) return;
            struct stat held {};
            if (::fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode)) {
                release();
                return;
            }
            if ((held.st_mode & 077) != 0 && held.st_uid == ::geteuid()) ::fchmod(fd_, 0600);
            struct ::flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            if (::fcntl(fd_, F_OFD_SETLK, &whole) != 0) {
                const int refused = errno;
                release();
                if (refused != EAGAIN && refused != EACCES) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            struct stat named {};
            if (::stat(file.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) return;
            release();  // replaced meanwhile: lock the newer file
        }
    }
    ~UserHiveLock() { release(); }
    UserHiveLock(const UserHiveLock&) = delete;
    UserHiveLock& operator=(const UserHiveLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

}  // namespace

bool sameName(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

Node* Node::child(std::string_view childName) const {
    for (const auto& c : children)
        if (sameName(c->name, childName)) return c.get();
    return nullptr;
}

Node& Node::addChild(std::string_view childName) {
    auto node = std::make_unique<Node>();
    node->name = std::string(childName);
    const auto at = std::find_if(children.begin(), children.end(),
                                 [&](const auto& c) { return nameBefore(childName, c->name); });
    return **children.insert(at, std::move(node));
}

bool Node::removeChild(std::string_view childName) {
    const auto it = std::find_if(children.begin(), children.end(), [&](const auto& c) { return sameName(c->name, childName); });
    if (it == children.end()) return false;
    children.erase(it);
    return true;
}

StoredValue* Node::value(std::string_view valueName) {
    for (StoredValue& v : values)
        if (sameName(v.name, valueName)) return &v;
    return nullptr;
}

const StoredValue* Node::value(std::string_view valueName) const {
    for (const StoredValue& v : values)
        if (sameName(v.name, valueName)) return &v;
    return nullptr;
}

std::string serializeHive(const Node& root) {
    std::string out(magic);
    out += '\n';
    write(root, 0, out);
    return out;
}

std::optional<Node> parseHive(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != magic) return std::nullopt;
    Node root;
    std::vector<Node*> stack;  // stack[d] = the last key read at depth d
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const auto f = fields(line);
        if (f[0] == "K" && f.size() == 3) {
            const auto depth = number<std::size_t>(f[1]);
            if (!depth || *depth > stack.size() || (*depth == 0) != stack.empty()) return std::nullopt;
            Node* node = &root;
            if (*depth > 0) {
                stack.resize(*depth);
                node = &stack.back()->addChild(hoststate::unescapeField(std::string(f[2])));
            }
            stack.push_back(node);
        } else if (f[0] == "V" && f.size() == 4 && !stack.empty()) {
            const auto type = number<std::uint32_t>(f[2]);
            auto data = unhex(f[3]);
            if (!type || !data) return std::nullopt;
            stack.back()->values.push_back({hoststate::unescapeField(std::string(f[1])), *type, std::move(*data)});
        } else {
            return std::nullopt;
        }
    }
    return root;
}

std::filesystem::path registryFolder() { return facilityFolder("registry"); }

std::filesystem::path hiveFile(std::string_view hive) {
    if (hive == "HKLM") return registryFolder() / "HKLM.hive";
    std::string name;
    for (const char c : hive) name += lower(c);  // hive names are SIDs: one file per name, whatever its case
    return registryFolder() / "users" / (name + ".hive");
}

namespace {

// The name of a user's hive in its account's profile, as on Windows.
constexpr const char* profileHiveName = "NTUSER.DAT";

// Where a hive's file is kept: HKLM in the registry's folder, which only
// the machine's administrator writes; a user's hive in its account's own
// profile, private to it, where no other account can put a file or a link
// first; the hive of a SID without a profile in "registry/users", again
// the administrator's alone.
struct HivePlace {
    HeldFolder folder;                // held open: the names below never go by the folders above
    std::string name;                 // the hive's file in it
    std::optional<PosixUid> owner;    // the account, with real uids: the file is given to it
    std::filesystem::path earlier;    // where an earlier machine kept this hive, in a shared folder
    bool reachable = false;           // false: the account's profile cannot be reached (read as empty)

    std::filesystem::path file() const { return std::filesystem::path(folder.path()) / name; }
};

HeldFolder openPlainFolder(const std::filesystem::path& folder) {
    return HeldFolder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

HivePlace placeOf(std::string_view hive) {
    HivePlace place;
    if (hive != "HKLM") {
        const auto account = lookupAccountSid(hive);
        if (account && account->kind != AccountKind::group) {
            place.name = profileHiveName;
            place.earlier = hiveFile(hive);
            if (accountsUseRealUids()) place.owner = posixUidOf(*account);
            auto profile = openProfileFolder(*account, {}, true);
            if (profile) {
                place.folder = std::move(*profile);
                place.reachable = true;
            }
            return place;
        }
    }
    const auto file = hiveFile(hive);
    place.name = file.filename().string();
    place.folder = openPlainFolder(file.parent_path());
    place.reachable = place.folder.isOpen();
    return place;
}

// The hive's text, read through the one handle checked: a plain file of
// one link, the account's own or the administrator's. Empty when missing;
// none for anything else.
std::optional<std::string> readHiveFile(const std::filesystem::path& file, std::optional<PosixUid> owner) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    struct stat st {};
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                       (!owner || st.st_uid == *owner || st.st_uid == 0);
    ::close(fd);
    if (!plain) return std::nullopt;
    return hoststate::readWhole(file).value_or(std::string());
}

// A hive an earlier machine kept in the shared "registry/users": taken over
// while the profile has none, when it is still the account's own.
std::string earlierHive(const HivePlace& place) {
    if (place.earlier.empty()) return {};
    const auto text = readHiveFile(place.earlier, place.owner ? place.owner : std::optional<PosixUid>(::geteuid()));
    return text ? *text : std::string();
}

// The hive's text as a reader or writer finds it; none for a file that is
// not the account's plain file.
std::optional<std::string> hiveText(const HivePlace& place, bool machineHive) {
    std::optional<std::string> text = place.reachable ? readHiveFile(place.file(), place.owner) : std::string();
    if (text && text->empty() && !machineHive) text = earlierHive(place);
    return text;
}

// The tree of the text read last, kept for readers: a process reads the
// same unchanged hive many times, and the tree depends on the text alone.
struct KeptTree {
    std::mutex mutex;
    std::string text;
    std::shared_ptr<const Node> tree;
};

std::shared_ptr<const Node> parsedTree(const std::string& text) {
    static auto& kept = *new KeptTree();  // never destroyed: threads may read the registry at exit
    {
        std::lock_guard guard(kept.mutex);
        if (kept.tree && kept.text == text) return kept.tree;
    }
    auto parsed = parseHive(text);
    if (!parsed) return nullptr;
    auto tree = std::make_shared<const Node>(std::move(*parsed));
    std::lock_guard guard(kept.mutex);
    kept.text = text;
    kept.tree = tree;
    return tree;
}

}  // namespace

WinCode withHive(std::string_view hive, const std::function<WinCode(Node& root, bool& changed)>& work) {
    if (registryFolder().empty()) return winerr::pathNotFound;
    if (!ensureFolders()) return cantWrite;
    const bool machineHive = hive == "HKLM";
    const HivePlace place = placeOf(hive);
    const auto file = place.file();
    // Readers need no lock (a hive is only ever replaced whole); a writer
    // holds the lock of what it writes from its read to its rename.
    std::optional<hoststate::MachineStateLock> machineLock;
    std::optional<UserHiveLock> userLock;
    if (machineHive)
        machineLock.emplace("registry");
    else if (place.reachable)
        userLock.emplace(file, place.owner);
    const bool held = machineHive ? machineLock->held() : userLock && userLock->held();
    if (held) clearInterruptedWrites(place.folder.path(), place.name);
    const auto text = hiveText(place, machineHive);
    if (!text) return badHive;
    Node root;
    if (!text->empty()) {
        auto parsed = parseHive(*text);
        if (!parsed) return badHive;
        root = std::move(*parsed);
    }
    bool changed = false;
    const WinCode result = work(root, changed);
    if (changed) {
        // An administrator's write leaves the hive the user's own, so the
        // user's programs can keep writing it.
        const auto owner = ::geteuid() == 0 ? place.owner : std::nullopt;
        if (!held || !hoststate::writeReplacing(file, serializeHive(root), machineHive ? 0644 : 0600, owner))
            return cantWrite;
    }
    return result;
}

WinCode readHive(std::string_view hive, const std::function<WinCode(const Node& root)>& work) {
    if (registryFolder().empty()) return winerr::pathNotFound;
    if (!ensureFolders()) return cantWrite;
    const bool machineHive = hive == "HKLM";
    const HivePlace place = placeOf(hive);
    // A process's first look at a hive still clears what an interrupted
    // writer left, which needs the writers' lock; later looks need none.
    if (!sweptAlready(place.folder.path(), place.name)) {
        if (machineHive) {
            const hoststate::MachineStateLock lock("registry");
            if (lock.held()) clearInterruptedWrites(place.folder.path(), place.name);
        } else if (place.reachable) {
            const UserHiveLock lock(place.file(), place.owner);
            if (lock.held()) clearInterruptedWrites(place.folder.path(), place.name);
        }
    }
    const auto text = hiveText(place, machineHive);
    if (!text) return badHive;
    if (text->empty()) return work(Node{});
    const auto tree = parsedTree(*text);
    if (!tree) return badHive;
    return work(*tree);
}

std::vector<std::string> readLoadedHives() {
    std::vector<std::string> names;
    if (registryFolder().empty()) return names;
    if (const auto text = hoststate::readWhole(loadedFile())) {
        std::istringstream in(*text);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) names.push_back(line);
    }
    return names;
}

WinCode changeLoadedHives(const std::function<bool(std::vector<std::string>&)>& change) {
    if (registryFolder().empty()) return winerr::pathNotFound;
    if (!ensureFolders()) return cantWrite;
    hoststate::MachineStateLock lock("registry");
    if (!lock.held()) return cantWrite;
    clearInterruptedWrites(registryFolder(), loadedFile().filename().string());
    std::vector<std::string> names;
    if (const auto text = hoststate::readWhole(loadedFile())) {
        std::istringstream in(*text);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) names.push_back(line);
    }
    if (!change(names)) return winerr::success;
    std::string text;
    for (const auto& n : names) text += n + '\n';
    return hoststate::writeReplacing(loadedFile(), text) ? winerr::success : cantWrite;
}

}  // namespace platform::reg::detail

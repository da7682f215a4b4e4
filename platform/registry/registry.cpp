/*
 * Turns a root or an open key plus a subkey into a hive name and a path, then runs the operation
 * as a callback on that hive's tree. Reads go through readHive; changes go through withHive, which
 * saves when the callback sets `changed`. A Key holds names and not node pointers, so later calls
 * walk the path again and can notice a deleted key. Access checks use the rights recorded in the
 * Key when it was opened. HKEY_USERS itself has no hive: a key marked usersRoot is answered from
 * the list of loaded hives.
 */
#include "platform/registry/registry.h"

#include "platform/security/profile_folders.h"

#include <algorithm>
#include <utility>
#include <cctype>

#include "platform/security/accounts.h"
#include "platform/files/files.h"
#include "platform/base/machine.h"
#include "platform/base/win_path.h"
#include "platform/registry/internal/registry_hive.h"
#include "platform/security/profile_folders.h"

namespace platform::reg {

using detail::Node;
using detail::sameName;
using detail::StoredValue;

namespace {

constexpr WinCode noMoreItems = 259;
constexpr WinCode keyDeleted = 1018;
constexpr WinCode datatypeMismatch = 1629;
constexpr WinCode unsupportedType = 1630;

// Empty parts are dropped, so leading, trailing and doubled backslashes make no difference:
// "\A\\B\" gives A and B. An empty subKey gives an empty list, which means the starting key
// itself.
std::vector<std::string> splitPath(std::string_view subKey) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound includes size(): after the trailing backslash of "A\" start is 2, the size, where
    // substr still returns an empty part.
    while (start <= subKey.size()) {
        const std::size_t slash = subKey.find('\\', start);
        const std::string_view part = subKey.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!part.empty()) parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

// The 32-bit view of HKLM sees SOFTWARE\WOW6432Node as SOFTWARE.
void redirect32(std::vector<std::string>& parts) {
    // SOFTWARE\Vendor becomes SOFTWARE\WOW6432Node\Vendor, and SOFTWARE alone becomes
    // SOFTWARE\WOW6432Node. A path that already names WOW6432Node stays as it is, so the part is
    // not inserted twice.
    if (!parts.empty() && sameName(parts[0], "SOFTWARE") && !(parts.size() > 1 && sameName(parts[1], "WOW6432Node")))
        parts.insert(parts.begin() + 1, "WOW6432Node");
}

// Returns the spelling of the list and not the caller's, so keys opened with different case carry
// the same hive name.
std::optional<std::string> loadedName(std::string_view name) {
    for (const auto& n : detail::readLoadedHives())
        if (sameName(n, name)) return n;
    return std::nullopt;
}

// The hive is named by the account's SID. It is not looked up in the list of loaded hives, unlike
// a name given under HKEY_USERS.
Result<std::string> currentUserHive() {
    const auto account = lookupAccountName(currentAccountName());
    if (!account) return Result<std::string>::failure(winerr::fileNotFound);
    return account->sid;
}

// Where a root and a subkey lead: the hive and the names below its root.
struct Target {
    std::string hive;
    std::vector<std::string> path;
    // When set, hive and path are empty, so this must be tested before the hive is used.
    bool usersRoot = false;
};

// Success only means that a hive could be named. Whether the keys below it exist is found out by
// openTarget or createTarget.
Result<Target> resolve(Root root, std::string_view subKey, std::uint32_t access) {
    Target t;
    t.path = splitPath(subKey);
    switch (root) {
        case Root::localMachine:
            t.hive = "HKLM";
            if (access & wow64Key32) redirect32(t.path);
            return t;
        case Root::currentUser: {
            auto hive = currentUserHive();
            if (!hive) return Result<Target>::failure(hive.error());
            t.hive = *hive;
            return t;
        }
        case Root::users:
            if (t.path.empty()) {
                t.usersRoot = true;
                return t;
            }
            if (const auto name = loadedName(t.path[0])) {
                t.hive = *name;
                // The first part named the hive, and the path counts from below the hive's root:
                // "S-1-5-21-1\Software" leaves only Software.
                t.path.erase(t.path.begin());
                return t;
            }
            return Result<Target>::failure(winerr::fileNotFound);
    }
    return Result<Target>::failure(winerr::invalidParameter);
}

Result<Target> resolve(const Key& parent, std::string_view subKey, std::uint32_t access) {
    // Such a parent has no hive of its own, so the subkey is resolved as if given from the root,
    // its first part naming a loaded hive.
    if (parent.usersRoot) return resolve(Root::users, subKey, access);
    Target t{parent.hive, parent.path, false};
    auto more = splitPath(subKey);
    // SOFTWARE can only be the first name below the HKLM root, so only a parent that is that root
    // needs the redirection. The stored path of a deeper parent already contains any redirection
    // made when it was opened.
    if (parent.root == Root::localMachine && parent.path.empty() && (access & wow64Key32)) redirect32(more);
    t.path.insert(t.path.end(), more.begin(), more.end());
    return t;
}

// An empty path gives the root itself; the first missing name ends the walk with null.
const Node* walk(const Node& root, const std::vector<std::string>& path) {
    const Node* node = &root;
    for (const auto& part : path) {
        node = node->child(part);
        if (node == nullptr) return nullptr;
    }
    return node;
}

Node* walk(Node& root, const std::vector<std::string>& path) {
    // The cast only gives back the mutability that this overload's own argument had.
    return const_cast<Node*>(walk(std::as_const(root), path));
}

// The whole path must exist, because the result of child is used without a null check; openTarget
// walks the path first for this reason. The names come back as they were created, whatever case
// the caller typed.
std::vector<std::string> storedSpelling(const Node& root, const std::vector<std::string>& path) {
    std::vector<std::string> out;
    const Node* node = &root;
    for (const auto& part : path) {
        node = node->child(part);
        out.push_back(node->name);
    }
    return out;
}

// The requested access is recorded as it is given; later calls on the key test it.
Result<Key> openTarget(Root root, const Target& t, std::uint32_t access) {
    Key key;
    key.root = root;
    key.access = access;
    if (t.usersRoot) {
        key.usersRoot = true;
        return key;
    }
    key.hive = t.hive;
    // Existence and spelling are taken in the same callback, so both come from one state of the
    // tree.
    const WinCode rc = detail::readHive(t.hive, [&](const Node& hiveRoot) -> WinCode {
        if (walk(hiveRoot, t.path) == nullptr) return winerr::fileNotFound;
        key.path = storedSpelling(hiveRoot, t.path);
        return winerr::success;
    });
    if (rc != winerr::success) return Result<Key>::failure(rc);
    return key;
}

Result<CreatedKey> createTarget(Root root, const Target& t, std::uint32_t access) {
    // A name directly under HKEY_USERS is a whole hive, which is added by loadUserHive and not as
    // a key.
    if (t.usersRoot) return Result<CreatedKey>::failure(winerr::accessDenied);
    // All names are checked before the hive is touched, so an overlong last name does not leave
    // the keys above it created. 255 UTF-16 units pass, 256 do not.
    for (const auto& part : t.path)
        if (utf16Length(part) > maxKeyNameLength) return Result<CreatedKey>::failure(winerr::invalidParameter);
    CreatedKey created;
    created.key.root = root;
    created.key.access = access;
    created.key.hive = t.hive;
    const WinCode rc = detail::withHive(t.hive, [&](Node& hiveRoot, bool& changed) -> WinCode {
        // Must be worked out before the loop, which makes the path exist.
        created.existed = walk(hiveRoot, t.path) != nullptr;
        Node* node = &hiveRoot;
        for (const auto& part : t.path) {
            Node* next = node->child(part);
            if (next == nullptr) {
                next = &node->addChild(part);
                // Set only when a node was added, so opening an existing key through here asks for
                // no save.
                changed = true;
            }
            // Takes the node's own name, so an existing key keeps its stored spelling in the Key.
            created.key.path.push_back(next->name);
            node = next;
        }
        return winerr::success;
    });
    if (rc != winerr::success) return Result<CreatedKey>::failure(rc);
    return created;
}

// Every bit of `right` must be present; sharing one bit with a combined mask is not enough.
bool allowed(const Key& key, std::uint32_t right) { return (key.access & right) == right; }

// Runs `work` on the key's node; 1018 when the key has gone.
WinCode onKey(const Key& key, const std::function<WinCode(Node&, bool&)>& work) {
    return detail::withHive(key.hive, [&](Node& root, bool& changed) -> WinCode {
        Node* node = walk(root, key.path);
        // The path was valid when the Key was made, so a failed walk means deletion here, while
        // openTarget answers 2 for the same result. A key deleted and made again under the same
        // path is simply found.
        if (node == nullptr) return keyDeleted;
        return work(*node, changed);
    });
}

// The same for work that only reads.
WinCode readKey(const Key& key, const std::function<WinCode(const Node&)>& work) {
    return detail::readHive(key.hive, [&](const Node& root) -> WinCode {
        const Node* node = walk(root, key.path);
        if (node == nullptr) return keyDeleted;
        return work(*node);
    });
}

// A type without a flag gives 0, which matches no mask, so getValue refuses it with 1630 even
// under rrfAny.
std::uint32_t flagOfType(std::uint32_t type) {
    switch (type) {
        case typeNone: return 0x0001;
        case typeSz: return rrfSz;
        case typeExpandSz: return rrfExpandSz;
        case typeBinary: return rrfBinary;
        case typeDword: return rrfDword;
        case typeMultiSz: return rrfMultiSz;
        case typeQword: return rrfQword;
        default: return 0;
    }
}

bool isText(std::uint32_t type) { return type == typeSz || type == typeExpandSz || type == typeMultiSz; }

// Text data as RegGetValue hands it out: terminated (twice for a multi-string).
std::vector<std::uint8_t> terminated(std::vector<std::uint8_t> data, std::uint32_t type) {
    // An odd byte is padded to a whole UTF-16 unit first, since the checks below look at pairs of
    // bytes from the end.
    if (data.size() % 2 != 0) data.push_back(0);
    // Tests the unit that lies `back` bytes before the end: 0 is the last unit, 2 the one before
    // it. Data too short to hold that unit counts as not terminated.
    const auto endsWithNul = [&](std::size_t back) {
        return data.size() >= back + 2 && data[data.size() - back - 1] == 0 && data[data.size() - back - 2] == 0;
    };
    if (!endsWithNul(0)) data.insert(data.end(), {0, 0});
    // A multi-string holding only the bytes 41 00 gets one NUL above and a second here, six bytes
    // in all. Empty data has become a single NUL by now, and the size test leaves it at those two
    // bytes.
    if (type == typeMultiSz && data.size() > 2 && !endsWithNul(2)) data.insert(data.end(), {0, 0});
    return data;
}

// The size is set in both cases, so a caller whose buffer is too small learns what it needs: 10
// bytes into a buffer of 8 give 234, size 10 and no data. An exact fit succeeds.
ValueRead intoBuffer(std::uint32_t type, std::vector<std::uint8_t> data, std::uint32_t bufferBytes) {
    ValueRead r;
    r.type = type;
    r.size = static_cast<std::uint32_t>(data.size());
    if (data.size() > bufferBytes) {
        r.error = winerr::moreData;
        return r;
    }
    r.data = std::move(data);
    return r;
}

// The type is passed when the value was found but refused, so the caller can still see what is
// stored.
ValueRead failedRead(WinCode error, std::uint32_t type = typeNone) {
    ValueRead r;
    r.error = error;
    r.type = type;
    return r;
}

// The stored type and bytes of a value, for a key opened to query values.
WinCode readValue(const Key& key, std::string_view name, std::uint32_t& type, std::vector<std::uint8_t>& data) {
    // HKEY_USERS holds no values of its own, so any name is missing there, whatever the key's
    // access.
    if (key.usersRoot) return winerr::fileNotFound;
    if (!allowed(key, keyQueryValue)) return winerr::accessDenied;
    return readKey(key, [&](const Node& node) -> WinCode {
        const StoredValue* v = node.value(name);
        if (v == nullptr) return winerr::fileNotFound;
        // Both outputs are written only on success. The bytes are copied because callers use them
        // after the callback has returned.
        type = v->type;
        data = v->data;
        return winerr::success;
    });
}

}  // namespace

Result<Key> openKey(Root root, std::string_view subKey, std::uint32_t access) {
    auto t = resolve(root, subKey, access);
    if (!t) return Result<Key>::failure(t.error());
    return openTarget(root, *t, access);
}

// The new key's rights come from `access` alone; those of the parent are not consulted.
Result<Key> openKey(const Key& parent, std::string_view subKey, std::uint32_t access) {
    auto t = resolve(parent, subKey, access);
    if (!t) return Result<Key>::failure(t.error());
    return openTarget(parent.root, *t, access);
}

Result<CreatedKey> createKey(Root root, std::string_view subKey, std::uint32_t access) {
    auto t = resolve(root, subKey, access);
    if (!t) return Result<CreatedKey>::failure(t.error());
    return createTarget(root, *t, access);
}

Result<CreatedKey> createKey(const Key& parent, std::string_view subKey, std::uint32_t access) {
    // The right is needed only when the subkey names something. splitPath makes the test, so a
    // subkey of backslashes alone counts as empty too. The HKEY_USERS root passes here, because
    // its subkey may lie inside a loaded hive; createTarget refuses the bare root.
    if (!parent.usersRoot && !allowed(parent, keyCreateSubKey) && !splitPath(subKey).empty())
        return Result<CreatedKey>::failure(winerr::accessDenied);
    auto t = resolve(parent, subKey, access);
    if (!t) return Result<CreatedKey>::failure(t.error());
    return createTarget(parent.root, *t, access);
}

WinCode deleteKey(const Key& parent, std::string_view subKey) {
    // The parent's access carries its view: from an HKLM root opened with wow64Key32,
    // "SOFTWARE\Vendor" deletes SOFTWARE\WOW6432Node\Vendor.
    auto t = resolve(parent, subKey, parent.access);
    if (!t) return t.error();
    // A hive's root cannot be deleted. The test also guarantees a last name for `end() - 1` and
    // `back()` below. An empty subKey on a deeper parent leaves that parent's own path, so it
    // names the parent itself.
    if (t->usersRoot || t->path.empty()) return winerr::accessDenied;
    return detail::withHive(t->hive, [&](Node& root, bool& changed) -> WinCode {
        // The walk stops one level higher, because the node is owned by its parent's list of
        // children and must be removed there.
        std::vector<std::string> above(t->path.begin(), t->path.end() - 1);
        Node* parentNode = walk(root, above);
        Node* node = parentNode == nullptr ? nullptr : parentNode->child(t->path.back());
        if (node == nullptr) return winerr::fileNotFound;
        // Values do not block the deletion and go with the key. This check has to precede
        // removeChild, after which `node` no longer points to a live key.
        if (!node->children.empty()) return winerr::accessDenied;
        parentNode->removeChild(t->path.back());
        changed = true;
        return winerr::success;
    });
}

WinCode setValueBytes(const Key& key, std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data) {
    if (key.usersRoot) return winerr::accessDenied;
    if (!allowed(key, keySetValue)) return winerr::accessDenied;
    // Counted in UTF-16 units and not in the bytes of the UTF-8 name.
    if (utf16Length(name) > maxValueNameLength) return winerr::invalidParameter;
    return onKey(key, [&](Node& node, bool& changed) -> WinCode {
        std::vector<std::uint8_t> bytes(data.begin(), data.end());
        // An existing value is overwritten in place, which keeps its position in the enumeration
        // and the spelling it was first given.
        if (StoredValue* v = node.value(name)) {
            v->type = type;
            v->data = std::move(bytes);
        } else {
            node.values.push_back({std::string(name), type, std::move(bytes)});
        }
        // Set even when the new bytes equal the old ones, so every successful call asks for a
        // save.
        changed = true;
        return winerr::success;
    });
}

// The text is stored as given, whatever the type: with typeExpandSz its %NAME% parts stay in the
// hive and are expanded when getValue reads them.
WinCode setString(const Key& key, std::string_view name, std::string_view text, std::uint32_t type) {
    const auto data = dataFromText(text);
    return setValueBytes(key, name, type, data);
}

WinCode setDword(const Key& key, std::string_view name, std::uint32_t value) {
    // The shifts give little-endian order on any host: 0x12345678 is stored as 78 56 34 12.
    const std::uint8_t data[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                  static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return setValueBytes(key, name, typeDword, data);
}

WinCode setMultiString(const Key& key, std::string_view name, const std::vector<std::string>& texts) {
    std::vector<std::uint8_t> data;
    // Each text brings its own NUL, and the two zero bytes after the loop close the list. "A" and
    // "B" take 4 bytes each, so the value is 10 bytes long; an empty list is just the closing 2.
    for (const auto& t : texts) {
        const auto one = dataFromText(t);
        data.insert(data.end(), one.begin(), one.end());
    }
    data.insert(data.end(), {0, 0});
    return setValueBytes(key, name, typeMultiSz, data);
}

WinCode deleteValue(const Key& key, std::string_view name) {
    if (key.usersRoot || !allowed(key, keySetValue)) return winerr::accessDenied;
    return onKey(key, [&](Node& node, bool& changed) -> WinCode {
        // The search is written out because erase needs an iterator. The remaining values keep
        // their order.
        const auto it = std::find_if(node.values.begin(), node.values.end(),
                                     [&](const StoredValue& v) { return sameName(v.name, name); });
        // Returns with `changed` untouched, so a missing value causes no save.
        if (it == node.values.end()) return winerr::fileNotFound;
        node.values.erase(it);
        changed = true;
        return winerr::success;
    });
}

// Neither filters the type nor adds a terminator. A buffer of 0 bytes works as a size query: a
// value with data gives 234 and its length.
ValueRead queryValue(const Key& key, std::string_view name, std::uint32_t bufferBytes) {
    std::uint32_t type = typeNone;
    std::vector<std::uint8_t> data;
    if (const WinCode rc = readValue(key, name, type, data); rc != winerr::success) return failedRead(rc);
    return intoBuffer(type, std::move(data), bufferBytes);
}

ValueRead getValue(const Key& key, std::string_view name, std::uint32_t flags, std::uint32_t bufferBytes) {
    // An expandable type can only be asked for unexpanded.
    if ((flags & rrfExpandSz) && !(flags & rrfNoExpand) && (flags & rrfAny) != rrfAny)
        return failedRead(winerr::invalidParameter);
    std::uint32_t type = typeNone;
    std::vector<std::uint8_t> data;
    if (const WinCode rc = readValue(key, name, type, data); rc != winerr::success) return failedRead(rc);
    // Expansion comes before the type check, so a stored REG_EXPAND_SZ is judged as REG_SZ. With
    // rrfSz alone it is accepted; with rrfSz and rrfNoExpand it keeps its type, matches no flag
    // and gives 1630.
    if (type == typeExpandSz && !(flags & rrfNoExpand)) {
        data = dataFromText(expandEnvironmentStrings(textFromData(data)));
        type = typeSz;
    }
    if ((flagOfType(type) & flags) == 0) return failedRead(unsupportedType, type);
    // Checked after the type filter, so a malformed number of a type the caller did not ask for
    // gives 1630 and not 1629.
    if ((type == typeDword && data.size() != 4) || (type == typeQword && data.size() != 8))
        return failedRead(datatypeMismatch, type);
    // Terminators are added before the buffer is measured, so the reported size counts them: "AB"
    // stored without a NUL is 4 bytes but needs 6, and a buffer of 4 gives 234.
    if (isText(type)) data = terminated(std::move(data), type);
    return intoBuffer(type, std::move(data), bufferBytes);
}

// Only the error number survives a failure. A caller that needs the required size after 234 has to
// use getValue.
Result<std::string> getString(const Key& key, std::string_view name, std::uint32_t bufferBytes, std::uint32_t flags) {
    const ValueRead r = getValue(key, name, flags, bufferBytes);
    if (r.error != winerr::success) return Result<std::string>::failure(r.error);
    return textFromData(r.data);
}

// Each call reads the names afresh, so a key added or removed between two calls can shift the
// indexes of those after it.
Result<std::string> enumKey(const Key& key, std::uint32_t index, std::uint32_t nameBufferChars) {
    if (!key.usersRoot && !allowed(key, keyEnumerateSubKeys)) return Result<std::string>::failure(winerr::accessDenied);
    std::string name;
    if (key.usersRoot) {
        auto names = detail::readLoadedHives();
        // The list of loaded hives is not relied on to be sorted, so it is ordered here, ignoring
        // case as for subkeys. The casts to unsigned char are needed because tolower is undefined
        // for negative char values other than EOF.
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
            });
        });
        if (index >= names.size()) return Result<std::string>::failure(noMoreItems);
        name = names[index];
    } else {
        const WinCode rc = readKey(key, [&](const Node& node) -> WinCode {
            if (index >= node.children.size()) return noMoreItems;
            name = node.children[index]->name;
            return winerr::success;
        });
        if (rc != winerr::success) return Result<std::string>::failure(rc);
    }
    // The terminator needs one unit as well: a name of 255 units fits the default buffer of 256
    // but not one of 255.
    if (utf16Length(name) >= nameBufferChars) return Result<std::string>::failure(winerr::moreData);
    return name;
}

Result<EnumeratedValue> enumValue(const Key& key, std::uint32_t index, std::uint32_t nameBufferChars,
                                  std::uint32_t dataBufferBytes) {
    // Answers as past the end at once, so a caller's loop over the values simply finishes.
    if (key.usersRoot) return Result<EnumeratedValue>::failure(noMoreItems);
    if (!allowed(key, keyQueryValue)) return Result<EnumeratedValue>::failure(winerr::accessDenied);
    EnumeratedValue out;
    const WinCode rc = readKey(key, [&](const Node& node) -> WinCode {
        if (index >= node.values.size()) return noMoreItems;
        const StoredValue& v = node.values[index];
        // A name or data that does not fit gives 234 without saying which or how much is needed;
        // queryKeyInfo gives the longest of both. The data needs no room for a terminator, so an
        // exact fit passes.
        if (utf16Length(v.name) >= nameBufferChars || v.data.size() > dataBufferBytes) return winerr::moreData;
        out = {v.name, v.type, v.data};
        return winerr::success;
    });
    if (rc != winerr::success) return Result<EnumeratedValue>::failure(rc);
    return out;
}

Result<KeyInfo> queryKeyInfo(const Key& key) {
    KeyInfo info;
    // Lengths leave out the terminator, so a buffer meant for enumKey needs maxSubKeyLength + 1
    // units.
    const auto longest = [](std::uint32_t current, std::string_view name) {
        return std::max<std::uint32_t>(current, static_cast<std::uint32_t>(utf16Length(name)));
    };
    // Each loaded hive counts as a subkey, and the value fields stay 0. As in enumKey, no access
    // right is asked for on this root.
    if (key.usersRoot) {
        for (const auto& n : detail::readLoadedHives()) {
            ++info.subKeys;
            info.maxSubKeyLength = longest(info.maxSubKeyLength, n);
        }
        return info;
    }
    if (!allowed(key, keyQueryValue)) return Result<KeyInfo>::failure(winerr::accessDenied);
    const WinCode rc = readKey(key, [&](const Node& node) -> WinCode {
        for (const auto& c : node.children) {
            ++info.subKeys;
            info.maxSubKeyLength = longest(info.maxSubKeyLength, c->name);
        }
        for (const auto& v : node.values) {
            ++info.values;
            info.maxValueNameLength = longest(info.maxValueNameLength, v.name);
            info.maxValueDataLength = std::max<std::uint32_t>(info.maxValueDataLength, static_cast<std::uint32_t>(v.data.size()));
        }
        return winerr::success;
    });
    if (rc != winerr::success) return Result<KeyInfo>::failure(rc);
    return info;
}

WinCode loadUserHive(std::string_view name) {
    // A backslash separates path parts, so resolve could never match a hive whose name contains
    // one.
    if (name.empty() || name.find('\\') != std::string_view::npos) return winerr::invalidParameter;
    // The callback changes nothing; the call is made for what withHive does around it. It comes
    // before the listing, so a hive that fails here is not entered in the list.
    const WinCode made = detail::withHive(name, [](Node&, bool&) { return winerr::success; });
    if (made != winerr::success) return made;
    return detail::changeLoadedHives([&](std::vector<std::string>& names) {
        for (const auto& n : names)
            if (sameName(n, name)) return false;
        names.emplace_back(name);
        return true;
    });
}

// Takes the name off the list only; the hive's stored keys and values are not touched.
WinCode unloadUserHive(std::string_view name) {
    // The callback's result only says whether the list changed, so the missing name is carried out
    // separately and becomes 2 below.
    bool found = false;
    const WinCode rc = detail::changeLoadedHives([&](std::vector<std::string>& names) {
        const auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return sameName(n, name); });
        if (it == names.end()) return false;
        names.erase(it);
        found = true;
        return true;
    });
    if (rc != winerr::success) return rc;
    return found ? winerr::success : winerr::fileNotFound;
}

std::vector<std::string> loadedUserHives() { return detail::readLoadedHives(); }

WinCode registerUserProfile(std::string_view sid, std::string_view userName) {
    // An existing entry is opened again and its path overwritten below, so registering the same
    // SID twice is not an error. wow64Key64 causes no redirection, and the entry lies under
    // SOFTWARE itself.
    auto key = createKey(Root::localMachine, std::string(profileListKey) + "\\" + std::string(sid), allAccess | wow64Key64);
    if (!key) return key.error();
    // Stored as REG_EXPAND_SZ with the variable unexpanded, so readers get the drive through
    // getValue's expansion. The registry entry comes first: if it fails, no folder is made.
    const WinCode rc = setString(key->key, "ProfileImagePath", "%SystemDrive%\\Users\\" + std::string(userName), typeExpandSz);
    if (rc != winerr::success) return rc;
    // The profile is its user's own, as the first logon leaves it.
    if (const auto account = lookupAccountSid(sid);
        account && account->kind == AccountKind::interactiveUser && equalsIgnoreCase(account->name, userName))
        return prepareProfile(*account);
    // Reached when the SID has no account, belongs to another kind of account or goes with a
    // different name; then only the plain folder is made.
    return createFolders(usersFolder() + "\\" + std::string(userName));
}

}  // namespace platform::reg

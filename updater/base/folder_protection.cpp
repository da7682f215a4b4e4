#include "updater/base/folder_protection.h"

#include <vector>

#include "platform/security/accounts.h"
#include "platform/security/file_security.h"

namespace torva::nexory::updates {

namespace {

bool isDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Reasons an ancestor fails the test of checkLocation.
unsigned ancestorFailure(const std::string& path) {
    if (platform::entryKindResolvingFolders(path) != platform::EntryKind::folder) return 1;
    const auto security = platform::securityOf(path);
    if (!security || !security->hasAccessList) return 2;
    if (!isTrustedAccount(security->ownerSid)) return 3;
    for (const auto& entry : security->entries) {
        if (!entry.allow) continue;
        if (!entry.inheritOnly && (entry.mask & replacingRights) != 0 && !isTrustedAccount(entry.sid)) return 5;
    }
    return 0;
}

}  // namespace

bool isWellKnownSid(std::string_view sid, std::string_view wellKnown) { return !sid.empty() && sid == wellKnown; }

bool isTrustedAccount(std::string_view sid) {
    if (sid.rfind("S-1-", 0) != 0) return false;
    if (isWellKnownSid(sid, platform::sids::localSystem) || isWellKnownSid(sid, platform::sids::administrators))
        return true;
    if (sid == platform::sids::trustedInstaller) return true;
    const auto account = platform::lookupAccountSid(sid);
    return account && account->kind != platform::AccountKind::group && platform::isAdministratorsMember(*account);
}

std::string serviceSid(std::string_view serviceName) {
    if (serviceName.empty()) return {};
    const auto account = platform::lookupAccountName("NT SERVICE\\" + std::string(serviceName));
    if (!account || account->kind != platform::AccountKind::serviceAccount) return {};
    return account->sid;
}

bool isAdminOnly(std::string_view path) {
    if (path.empty() || platform::entryKindResolvingFolders(path) != platform::EntryKind::folder) return false;
    const auto security = platform::securityOf(path);
    if (!security || !security->hasAccessList) return false;
    if (!isTrustedAccount(security->ownerSid)) return false;
    for (const auto& entry : security->entries) {
        if (!entry.allow) continue;
        if ((entry.mask & writeTypeRights) == 0 || isTrustedAccount(entry.sid)) continue;
        if (entry.sid == platform::sids::creatorOwner && entry.inheritOnly) continue;
        return false;
    }
    return true;
}

unsigned checkLocation(std::string_view path) {
    if (path.size() < 3 || !isDriveLetter(path[0]) || path[1] != ':' || !isSeparator(path[2])) return 17;
    std::vector<std::string> prefixes{std::string(path.substr(0, 2)) + "\\"};
    std::size_t at = 3;
    while (at <= path.size()) {
        std::size_t end = at;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        const std::string_view component = path.substr(at, end - at);
        if (component == "." || component == "..") return 17;
        if (!component.empty()) {
            std::string next = prefixes.back();
            if (next.back() != '\\') next.push_back('\\');
            next.append(component);
            prefixes.push_back(std::move(next));
        }
        at = end + 1;
    }
    int deepest = static_cast<int>(prefixes.size()) - 1;
    while (deepest >= 0 && platform::entryKindResolvingFolders(prefixes[static_cast<std::size_t>(deepest)]) ==
                               platform::EntryKind::missing)
        --deepest;
    if (deepest < 0) return 17;
    if (!isAdminOnly(prefixes[static_cast<std::size_t>(deepest)])) return 16;
    for (int level = 1; level <= deepest; ++level) {
        if (const unsigned reason = ancestorFailure(prefixes[static_cast<std::size_t>(deepest - level)]))
            return 10u * static_cast<unsigned>(level + 1) + reason;
    }
    return 0;
}

std::string finalPathOf(const platform::File& file) {
    auto path = file.finalPath();
    if (!path || path->size() > 32767) return {};
    return *path;
}

}  // namespace torva::nexory::updates

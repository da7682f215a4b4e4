#include "updater/repair/internal/old_uninstallers.h"

#include <vector>

#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "updater/repair/internal/uninstall_entry.h"
#include "platform/base/win_text.h"

namespace torva::nexory::updates {

namespace {

constexpr std::size_t candidateLimit = 2000;

std::string datPath(std::string_view folder, const std::string& digits) {
    return std::string(folder) + "\\unins" + digits + ".dat";
}

// The digits of the uninstaller the uninstall key names, when it is one of
// this folder's with its data file beside it.
std::optional<std::string> currentUninstaller(std::string_view keyPath, std::string_view installFolder) {
    namespace reg = platform::reg;
    auto key = reg::openKey(reg::Root::localMachine, keyPath, reg::keyQueryValue | reg::wow64Key64);
    if (!key) return std::nullopt;
    const auto path = uninstallerPath(*key);
    if (!path || path->empty()) return std::nullopt;
    const auto slash = path->rfind('\\');
    if (slash == std::string::npos || !platform::equalsOrdinalIgnoringCase(std::string_view(*path).substr(0, slash), installFolder))
        return std::nullopt;
    const auto digits = matchUninstallerName(std::string_view(*path).substr(slash + 1), ".exe");
    if (!digits || !isRegularFile(datPath(installFolder, *digits))) return std::nullopt;
    return digits;
}

}  // namespace

bool isRegularFile(std::string_view path) { return platform::entryKind(path) == platform::EntryKind::file; }

std::optional<std::string> matchUninstallerName(std::string_view name, std::string_view extension) {
    if (name.size() != extension.size() + 8) return std::nullopt;
    if (!platform::equalsOrdinalIgnoringCase(name.substr(0, 5), "unins") || !platform::equalsOrdinalIgnoringCase(name.substr(8), extension)) return std::nullopt;
    for (std::size_t i = 5; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
    return std::string(name.substr(5, 3));
}

std::string repairOldUninstallers(std::string_view uninstallKeyPath, std::string_view installFolder) {
    const auto listing = platform::listFolder(installFolder, "unins*");
    if (!listing) return "unchanged";
    struct Candidate {
        std::string path;
        std::string stem;
    };
    std::vector<Candidate> candidates;
    for (const auto& entry : *listing) {
        if (candidates.size() >= candidateLimit) break;
        if (entry.kind != platform::EntryKind::file) continue;
        auto digits = matchUninstallerName(entry.name, ".exe");
        if (!digits) digits = matchUninstallerName(entry.name, ".msg");
        if (!digits || platform::entryKind(datPath(installFolder, *digits)) != platform::EntryKind::missing) continue;
        candidates.push_back({std::string(installFolder) + "\\" + entry.name, entry.name.substr(0, 8)});
    }
    if (candidates.empty()) return "unchanged";

    const auto current = currentUninstaller(uninstallKeyPath, installFolder);
    if (!current) return "kept-unknown";
    int removed = 0;
    int failed = 0;
    for (const auto& c : candidates) {
        if (platform::equalsOrdinalIgnoringCase(c.stem, "unins" + *current) || !isRegularFile(c.path)) continue;
        platform::setReadOnly(c.path, false);
        if (platform::deleteFile(c.path) == 0)
            ++removed;
        else
            ++failed;
    }
    if (failed > 0) return "failed " + std::to_string(failed);
    if (removed > 0) return "removed " + std::to_string(removed);
    return "unchanged";
}

}  // namespace torva::nexory::updates

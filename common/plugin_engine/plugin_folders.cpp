/*
 * Judges and prepares the folders around a plug-in: which names are the engine's own temporaries,
 * whether a tree is admin-only and free of links, and which folders lead from a place down to a
 * binary. relativeBelow is the base for the rest, since both ensureFolders and folderChain walk
 * the names it returns. Nothing is remembered between calls, so each answer reflects the disk at
 * that moment. Failures come back as false or as no value, and folders or read rights already
 * added by then stay.
 */
#include "common/plugin_engine/internal/plugin_folders.h"

#include "platform/files/files.h"
#include "platform/base/win_path.h"
#include "common/plugin_engine/plugin_places.h"
#include "common/plugin_engine/internal/plugin_tree_walk.h"
#include "platform/security/access_lists.h"
#include "platform/security/file_security.h"

namespace torva::nexory::plugins {
namespace {

// In user mode a link to a folder is refused too, because entryKind reports links as kinds of
// their own.
bool isPlainFolderOrPlace(std::string_view folder, PlaceMode mode) {
    return mode == PlaceMode::service ? isAdminOnly(folder)
                                      : platform::entryKind(folder) == platform::EntryKind::folder;
}

}  // namespace

bool isTemporaryNameOf(std::string_view name, std::string_view base, std::string_view marker) {
    // 18 is the shortest stamp: sixteen hex digits, the dash and one digit of the process id. This
    // check also keeps the indexing and substr below within the name.
    if (base.empty() || name.size() < base.size() + marker.size() + 18) return false;
    if (!platform::equalsIgnoreCase(name.substr(0, base.size()), base)) return false;
    name.remove_prefix(base.size());
    if (!name.starts_with(marker)) return false;
    name.remove_prefix(marker.size());
    // Just lower-case digits count, as uniqueStamp writes them; the base name above is compared
    // ignoring case, the marker exactly.
    for (std::size_t i = 0; i < 16; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
    if (name[16] != '-') return false;
    const std::string_view pid = name.substr(17);
    // Ten digits hold the largest 32-bit process id, 4294967295.
    if (pid.empty() || pid.size() > 10) return false;
    for (const char c : pid)
        if (c < '0' || c > '9') return false;
    return true;
}

// Tells a bundle in which an install left nothing but its incoming files from one with real
// content. Subfolders do not matter, so an empty bundle also gives true; one link or one other
// file gives false.
bool bundleHoldsOnlyNewFiles(std::string_view bundle) {
    if (platform::entryKind(bundle) != platform::EntryKind::folder) return false;
    const std::string bundleName = platform::lastPart(bundle);
    const auto listing = listTree(bundle, 64, 64);
    // With an incomplete listing an unseen entry could be real content, so the answer must be
    // false.
    if (!listing.complete) return false;
    for (const auto& entry : listing.entries) {
        if (entry.kind == platform::EntryKind::folder) continue;
        if (entry.kind != platform::EntryKind::file) return false;
        if (!isTemporaryNameOf(entry.name, bundleName, newMarker)) return false;
    }
    return true;
}

bool folderTreeIsSafe(std::string_view folder, std::size_t& budget, int depth) {
    // The top folder is depth 0, so a folder twelve levels below it still passes and one at
    // thirteen fails the whole tree.
    if (depth > 12 || !isAdminOnly(folder)) return false;
    auto listed = platform::listFolder(folder);
    if (!listed) return false;
    for (const auto& entry : *listed) {
        // The budget is shared by reference across the recursion: with 4096, the 4097th entry met
        // anywhere in the tree ends the walk with false.
        if (budget == 0) return false;
        --budget;
        if (entry.kind == platform::EntryKind::symbolicLink || entry.kind == platform::EntryKind::mountPoint ||
            entry.kind == platform::EntryKind::other || entry.kind == platform::EntryKind::missing)
            return false;
        if (entry.kind == platform::EntryKind::folder &&
            !folderTreeIsSafe(platform::joinPath(folder, entry.name), budget, depth + 1))
            return false;
    }
    return true;
}

bool folderTreeIsSafe(std::string_view folder) {
    std::size_t budget = 4096;
    return folderTreeIsSafe(folder, budget, 0);
}

std::optional<std::vector<std::string>> relativeBelow(std::string_view folder, std::string_view base) {
    const auto strip = [](std::string_view p) {
        // Drops the long-path prefix when a drive letter follows, so that \\?\C:\A and C:\A split
        // into the same parts.
        if (p.starts_with("\\\\?\\") && p.size() >= 6 && p[5] == ':') p.remove_prefix(4);
        return p;
    };
    const auto folderParts = platform::splitPath(strip(folder));
    const auto baseParts = platform::splitPath(strip(base));
    if (baseParts.empty() || folderParts.size() < baseParts.size()) return std::nullopt;
    for (std::size_t i = 0; i < baseParts.size(); ++i)
        if (!platform::equalsIgnoreCase(folderParts[i], baseParts[i])) return std::nullopt;
    // An equal folder and base give an empty list, which is not the same as no value: C:\A\B\C
    // below C:\A gives B and C, C:\A below itself gives nothing, and C:\X gives nullopt.
    return std::vector<std::string>(folderParts.begin() + static_cast<std::ptrdiff_t>(baseParts.size()),
                                    folderParts.end());
}

std::vector<std::string> folderChain(std::string_view root, std::string_view path) {
    const auto below = relativeBelow(path, root);
    // A path equal to the root also ends here, so the root is not listed twice.
    if (!below || below->empty()) return {std::string(path)};
    std::vector<std::string> chain{std::string(root)};
    std::string current(root);
    for (const auto& name : *below) {
        current = platform::joinPath(current, name);
        chain.push_back(current);
    }
    return chain;
}

bool ensureFolders(std::string_view place, std::string_view folder, PlaceMode mode) {
    // A missing place is made under the folders its protection was judged by.
    if (platform::entryKind(place) == platform::EntryKind::missing &&
        platform::createFolders(place) != platform::winerr::success)
        return false;
    // Runs for a place just created as well, since creating it does not prove that its protection
    // suits the mode.
    if (!isPlainFolderOrPlace(place, mode)) return false;
    const auto below = relativeBelow(folder, place);
    if (!below) return false;
    std::string current(place);
    // Works from the outside in: each folder is made and checked before anything is created inside
    // it, so an unsuitable parent stops the walk.
    for (const auto& name : *below) {
        current = platform::joinPath(current, name);
        if (platform::entryKind(current) == platform::EntryKind::missing &&
            platform::createFolder(current) != platform::winerr::success)
            return false;
        if (!isPlainFolderOrPlace(current, mode)) return false;
    }
    return true;
}

bool agentCanRead(std::string_view path) {
    const auto security = platform::objectSecurity(path);
    return !security || security->everyoneMayRead;
}

bool grantAgentRead(std::string_view path) {
    const auto kind = platform::entryKind(path);
    // Links and missing paths are refused, so the access list of a link's target is not changed by
    // this route.
    if (kind != platform::EntryKind::file && kind != platform::EntryKind::folder) return false;
    return platform::allowReadByEveryone(path) == platform::winerr::success;
}

bool ensureAgentCanRead(std::string_view root, std::string_view path) {
    // The whole chain is checked before any access list changes.
    const auto chain = folderChain(root, path);
    for (const auto& element : chain) {
        const auto kind = platform::entryKind(element);
        if (kind != platform::EntryKind::file && kind != platform::EntryKind::folder) return false;
    }
    // Elements that already pass are not touched. A grant that fails partway gives false and
    // leaves the earlier grants in place.
    for (const auto& element : chain)
        if (!agentCanRead(element) && !grantAgentRead(element)) return false;
    return true;
}

}  // namespace torva::nexory::plugins

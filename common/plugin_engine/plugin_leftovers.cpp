/*
 * Scans a format's usual folder for files and folders that an interrupted placement left under
 * temporary names, and settles them. The scan first gathers two lists, set-aside copies and new
 * copies, looking inside bundles for names that carry the bundle's own name. Set-aside copies are
 * then handled before new ones, because the fate of a new copy depends on whether its partner with
 * the same stamp still exists. One LeftoverCounts travels through the handlers, and in the
 * service's pass it becomes the report lines. The engine mutex is held for the scan and the
 * handling together.
 */
#include "common/plugin_engine/plugin_leftovers.h"

#include "platform/files/files.h"
#include "platform/base/win_path.h"
#include "common/plugin_engine/internal/plugin_folders.h"
#include "common/plugin_engine/plugin_places.h"

namespace torva::nexory::plugins {
namespace {

constexpr std::size_t placeEntryLimit = 4000;
// Applied per marker, so one bundle can add up to 64 set-aside and 64 new names.
constexpr std::size_t perBundleLimit = 64;

std::string pathOf(std::string_view folder, const std::vector<std::string>& components) {
    std::string path(folder);
    for (const auto& name : components) path = platform::joinPath(path, name);
    return path;
}

// Keeps the error of the first kept item only. A count-only pass raises kept without coming
// through here, so firstKeptError stays 0 there.
void countKept(LeftoverCounts& counts, platform::WinCode error) {
    if (counts.kept == 0) counts.firstKeptError = error;
    ++counts.kept;
}

bool isLink(platform::EntryKind kind) {
    return kind == platform::EntryKind::symbolicLink || kind == platform::EntryKind::mountPoint;
}

// Removes a leftover file or tree (links are removed themselves, never followed).
platform::WinCode removeLeftover(const std::string& path) {
    const auto kind = platform::entryKind(path);
    if (kind == platform::EntryKind::missing) return platform::winerr::success;
    if (kind == platform::EntryKind::folder) return platform::removeTree(path);
    (void)platform::setReadOnly(path, false);
    return platform::deleteFile(path);
}

// Success is believed only once the path is gone: Windows can accept a delete and keep the name
// until the last open handle closes. Such an entry is counted as kept, with access denied standing
// in for the missing error code.
void removeCounted(const std::string& path, LeftoverCounts& counts) {
    const auto code = removeLeftover(path);
    if (code == platform::winerr::success && platform::entryKind(path) == platform::EntryKind::missing)
        ++counts.removed;
    else
        countKept(counts, code == platform::winerr::success ? platform::winerr::accessDenied : code);
}

// Adds matching names with their full path below the place. For a bundle "Echo.ext" the components
// are the bundle, its subfolder parts, then the file name, and folder is false because what was
// set aside here is the inner binary, not the bundle.
void collectInBundle(const PluginFormat& format, std::string_view folder, const std::string& bundle,
                     std::vector<LeftoverGroup>& olds, std::vector<LeftoverGroup>& news) {
    std::vector<std::string> base{bundle};
    for (auto& part : bundleSubfolderParts(format)) base.push_back(part);
    const std::string inner = pathOf(folder, base);
    if (platform::entryKind(inner) != platform::EntryKind::folder) return;
    const auto collect = [&](std::string_view marker, std::vector<LeftoverGroup>& into) {
        auto listed = platform::listFolder(inner, bundle + std::string(marker) + "*");
        if (!listed) return;
        std::size_t taken = 0;
        for (const auto& entry : *listed) {
            if (taken == perBundleLimit) break;
            if (!isTemporaryNameOf(entry.name, bundle, marker)) continue;
            auto components = base;
            components.push_back(entry.name);
            into.push_back({std::move(components), false});
            ++taken;
        }
    };
    collect(oldMarker, olds);
    collect(newMarker, news);
}

}  // namespace

// The last component is the leftover itself and is not judged here. A leftover directly in the
// place has one component, so the loop does not run and the answer is true; the place is judged by
// placeCheck in findLeftovers.
bool folderChainAdminOnly(std::string_view folder, const LeftoverGroup& group) {
    std::string current(folder);
    for (std::size_t i = 0; i + 1 < group.components.size(); ++i) {
        current = platform::joinPath(current, group.components[i]);
        if (!isAdminOnly(current)) return false;
    }
    return true;
}

// Expects a group built by the scan, since the name is cut at oldMarker without checking that it
// occurs. A path that is gone by now changes no count; otherwise exactly one of refused, kept,
// givenBack and removed goes up.
void giveBackFormerBinary(std::string_view folder, const LeftoverGroup& group, PlaceMode mode,
                          LeftoverCounts& counts, const EngineSeams& seams, LeftoverWork work) {
    const std::string path = pathOf(folder, group.components);
    const auto kind = platform::entryKind(path);
    if (kind == platform::EntryKind::missing) return;
    if (isLink(kind)) {
        ++counts.refused;
        return;
    }
    if ((kind == platform::EntryKind::folder) != group.folder ||
        (!group.folder && kind != platform::EntryKind::file)) {
        ++counts.refused;
        return;
    }
    // In service mode both the way to the leftover and, for a folder, its contents must pass,
    // because giving it back makes those contents the plug-in again.
    if (mode == PlaceMode::service &&
        (!folderChainAdminOnly(folder, group) || (group.folder && !folderTreeIsSafe(path)))) {
        ++counts.refused;
        return;
    }
    if (work == LeftoverWork::countOnly) {
        ++counts.kept;
        return;
    }

    // For "Echo.ext" + oldMarker + "7f" the base is "Echo.ext", the stamp "7f" and the partner
    // "Echo.ext" + newMarker + "7f", because placeIncomingFile names both files of a placement
    // with one stamp.
    const std::string name = group.components.back();
    const std::size_t cut = name.find(oldMarker);
    const std::string base = name.substr(0, cut);
    const std::string stamp = name.substr(cut + oldMarker.size());
    const std::string parent = platform::parentPath(path);
    const std::string original = platform::joinPath(parent, base);
    const std::string partner = platform::joinPath(parent, base + std::string(newMarker) + stamp);

    // A bundle whose placement never got past its new-name files holds no plug-in.
    const auto originalKind = platform::entryKind(original);
    bool originalMissing = originalKind == platform::EntryKind::missing;
    if (group.folder && originalKind == platform::EntryKind::folder && bundleHoldsOnlyNewFiles(original)) {
        originalMissing = platform::removeTree(original) == platform::winerr::success;
    }
    // The set-aside copy is the only one left: give it back, whether or not
    // its new copy ever arrived, rather than lose the user's plug-in.
    if (originalMissing) {
        if (const auto code = platform::renameNoReplace(path, original); code != platform::winerr::success) {
            countKept(counts, code);
            return;
        }
        // The unfinished new copy goes only after the rename has worked; until then the pair stays
        // together for a later pass.
        if (!group.folder && platform::entryKind(partner) == platform::EntryKind::file)
            (void)platform::deleteFile(partner);
        seams.logLine("former binary given back to its plug-in");
        ++counts.givenBack;
        return;
    }
    removeCounted(path, counts);
}

void handleNewLeftover(std::string_view folder, const LeftoverGroup& group, PlaceMode mode, LeftoverCounts& counts,
                       LeftoverWork work) {
    const std::string path = pathOf(folder, group.components);
    const auto kind = platform::entryKind(path);
    if (kind == platform::EntryKind::missing) return;
    if (kind != platform::EntryKind::file || (mode == PlaceMode::service && !folderChainAdminOnly(folder, group))) {
        ++counts.refused;
        return;
    }
    const std::string name = group.components.back();
    const std::size_t cut = name.find(newMarker);
    const std::string partner = platform::joinPath(
        platform::parentPath(path), name.substr(0, cut) + std::string(oldMarker) + name.substr(cut + newMarker.size()));
    // In a count-only pass this also makes a pair count once, as its set-aside half was counted
    // before.
    if (platform::entryKind(partner) != platform::EntryKind::missing) return;  // stays with its partner
    if (work == LeftoverWork::countOnly) {
        ++counts.kept;
        return;
    }

    const auto code = removeLeftover(path);
    if (code != platform::winerr::success) {
        countKept(counts, code);
        return;
    }
    if (platform::entryKind(path) != platform::EntryKind::missing) {
        countKept(counts, platform::winerr::accessDenied);
        return;
    }
    ++counts.removed;
    // More than one component means the file lay inside a bundle, whose shell may now be all that
    // remains; with one component there is no shell to look for.
    if (group.components.size() > 1) {
        const std::string bundle = platform::joinPath(folder, group.components.front());
        if (bundleHoldsOnlyNewFiles(bundle)) removeBundleShell(bundle);
    }
}

// Returns zero counts when no folder is named, or when it is missing, unsuited to the mode or
// cannot be listed, so zeros do not prove that the place was scanned.
LeftoverCounts findLeftovers(const PluginFormat& format, std::string_view folder, PlaceMode mode,
                             const EngineSeams& seams, LeftoverWork work) {
    std::lock_guard lock(engineMutex());
    LeftoverCounts counts;
    if (folder.empty() || platform::entryKind(folder) != platform::EntryKind::folder ||
        placeCheck(folder, mode) != placeSuits)
        return counts;
    auto listed = platform::listFolder(folder);
    if (!listed) return counts;

    std::vector<LeftoverGroup> olds;
    std::vector<LeftoverGroup> news;
    const auto endsWithExtension = [&](std::string_view base) {
        // Strictly longer, so a name that is just the extension does not pass; this also keeps the
        // subtraction from wrapping.
        return base.size() > format.extension.size() &&
               platform::equalsIgnoreCase(base.substr(base.size() - format.extension.size()), format.extension);
    };
    std::size_t seen = 0;
    for (const auto& entry : *listed) {
        if (++seen > placeEntryLimit) break;
        const std::string& name = entry.name;
        if (const auto at = name.find(oldMarker); at != std::string::npos) {
            const std::string_view base(name.data(), at);
            if (endsWithExtension(base) && isTemporaryNameOf(name, base, oldMarker))
                olds.push_back({{name}, format.isBundle()});
            // A name with the marker that fails the test is passed over entirely, so it is not
            // taken for a bundle below.
            continue;
        }
        if (const auto at = name.find(newMarker); at != std::string::npos) {
            const std::string_view base(name.data(), at);
            if (!format.isBundle() && endsWithExtension(base) && isTemporaryNameOf(name, base, newMarker)) news.push_back({{name}, false});
            continue;
        }
        if (format.isBundle() && endsWithExtension(name) && entry.kind == platform::EntryKind::folder)
            collectInBundle(format, folder, name, olds, news);
    }
    for (const auto& group : olds) giveBackFormerBinary(folder, group, mode, counts, seams, work);
    for (const auto& group : news) handleNewLeftover(folder, group, mode, counts, work);
    return counts;
}

std::vector<std::string> giveBackLeftovers(const EngineSeams& seams) {
    std::vector<std::string> lines;
    for (const auto& format : pluginFormats) {
        const std::string folder = usualFolders(format.id);
        if (folder.empty() || platform::entryKind(folder) == platform::EntryKind::missing) continue;
        const LeftoverCounts counts = findLeftovers(format, folder, PlaceMode::service, seams);
        // Zero counts give no line. Two kept items whose first error was 32 read "kept 2 32" after
        // this head.
        const std::string head = "leftovers-" + std::string(format.id) + " ";
        if (counts.givenBack > 0) lines.push_back(head + "given-back " + std::to_string(counts.givenBack));
        if (counts.removed > 0) lines.push_back(head + "removed " + std::to_string(counts.removed));
        if (counts.kept > 0)
            lines.push_back(head + "kept " + std::to_string(counts.kept) + " " + std::to_string(counts.firstKeptError));
        if (counts.refused > 0) lines.push_back(head + "refused " + std::to_string(counts.refused));
    }
    return lines;
}

}  // namespace torva::nexory::plugins

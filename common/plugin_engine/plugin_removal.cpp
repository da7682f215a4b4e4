/*
 * Takes a product's plug-in copies out of the usual folders by moving them into a removal folder,
 * sorted by format. A request file's name is parsed first; removePluginFormat or applyOlderRequest
 * then picks the places, and removeBinary judges the candidates by identity and maker's signature
 * before moveOut moves them. One RemovalTally collects what happened, and the answer text is built
 * from it at the end, so a single failure does not stop the rest. In user mode the removal root is
 * purged of old folders afterwards.
 */
#include "common/plugin_engine/plugin_removal.h"

#include "common/plugins/plugin_identity.h"
#include "common/signing/publisher_signature.h"
#include "common/base/version_text.h"
#include "platform/files/files.h"
#include "platform/base/win_path.h"
#include "common/plugin_engine/plugin_files.h"
#include "common/plugin_engine/internal/plugin_folders.h"
#include "common/plugin_engine/plugin_places.h"
#include "common/plugin_engine/internal/plugin_tree_walk.h"

namespace torva::nexory::plugins {
namespace {

constexpr std::size_t entryLimit = 4000;

// Product ids become part of file names, so the set leaves out path separators; the first
// character must be a letter or digit, which turns down "..", "-x" and the like.
bool isIdCharacters(std::string_view text, std::size_t limit) {
    if (text.empty() || text.size() > limit) return false;
    const auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (!alnum(text.front())) return false;
    for (const char c : text)
        if (!alnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

bool isLinkOrMissing(platform::EntryKind kind) {
    return kind == platform::EntryKind::symbolicLink || kind == platform::EntryKind::mountPoint ||
           kind == platform::EntryKind::missing || kind == platform::EntryKind::other;
}

bool kindSuitsFormat(platform::EntryKind kind, const PluginFormat& format) {
    return format.isBundle() ? kind == platform::EntryKind::folder : kind == platform::EntryKind::file;
}

// "<stem> (<n>)<extension>" for n = 2..9 while the name is taken; 9 is kept even when taken.
std::string freeTargetIn(const std::string& destination, const std::string& entryName, const PluginFormat& format) {
    std::string target = platform::joinPath(destination, entryName);
    if (platform::entryKind(target) == platform::EntryKind::missing) return target;
    // Needs an entry name that ends in the extension, which removeBinary has checked. With
    // "Echo.ext" taken the first try is "Echo (2).ext"; the caller tests the result again, because
    // "Echo (9).ext" may be taken as well.
    const std::string stem = entryName.substr(0, entryName.size() - format.extension.size());
    for (int n = 2; n <= 9; ++n) {
        target = platform::joinPath(destination, stem + " (" + std::to_string(n) + ")" + std::string(format.extension));
        if (platform::entryKind(target) == platform::EntryKind::missing) break;
    }
    return target;
}

// The user-mode fallback across volumes: the entry's tree copied, then removed.
bool copyTree(const std::string& from, const std::string& to) {
    if (platform::entryKind(from) == platform::EntryKind::file) return platform::copyFile(from, to, false) == 0;
    if (platform::createFolder(to) != platform::winerr::success) return false;
    // Relies on the listing giving a folder before what lies in it. An incomplete listing or an
    // entry that is neither file nor folder fails the whole copy, so moveOut keeps the source.
    const auto listing = listTree(from, 4096, 64);
    if (!listing.complete) return false;
    for (const auto& entry : listing.entries) {
        const auto below = relativeBelow(entry.path, from);
        if (!below) return false;
        std::string target = to;
        for (const auto& name : *below) target = platform::joinPath(target, name);
        if (entry.kind == platform::EntryKind::folder) {
            if (platform::createFolder(target) != platform::winerr::success) return false;
        } else if (entry.kind == platform::EntryKind::file) {
            if (platform::copyFile(entry.path, target, false) != platform::winerr::success) return false;
        } else {
            return false;
        }
    }
    return true;
}

void moveOut(const std::string& entry, const std::string& target, PlaceMode mode, RemovalTally& tally) {
    const auto from = platform::parseWinPath(entry);
    const auto to = platform::parseWinPath(target);
    const bool sameVolume = from.path && to.path && from.path->drive == to.path->drive;
    // A rename cannot cross volumes, so a different drive, or a path that cannot be parsed, takes
    // the not-same-device code without a try.
    platform::WinCode code = sameVolume ? platform::renameNoReplace(entry, target) : platform::winerr::notSameDevice;
    if (code == platform::winerr::success) {
        ++tally.moved;
        return;
    }
    // Only user mode copies across volumes; a refusal for another reason, such as a file in use,
    // is partial at once.
    if (mode == PlaceMode::service || code != platform::winerr::notSameDevice) {
        tally.partial = true;
        return;
    }
    // The source is removed only after the copy is whole; a failed copy is cleared away and the
    // source stays.
    if (!copyTree(entry, target)) {
        (void)platform::removeTree(target);
        tally.partial = true;
        return;
    }
    (void)platform::removeTree(entry);
    // Whether the entry is gone decides, not the result code: one still there is partial even
    // though its copy has arrived.
    if (platform::entryKind(entry) == platform::EntryKind::missing)
        ++tally.moved;
    else
        tally.partial = true;
}

// Declared here because its definition, in the same unnamed namespace, stands after its callers.
void purgeIfUser(PlaceMode mode, std::string_view removedRoot);

}  // namespace

RemoveRequest parseRemoveName(std::string_view fileName) {
    RemoveRequest request;
    constexpr std::string_view prefix = "remove-";
    constexpr std::string_view suffix = ".req";
    // The length test turns down "remove-.req", whose middle would be empty.
    if (!fileName.starts_with(prefix) || !fileName.ends_with(suffix) || fileName.size() <= prefix.size() + suffix.size())
        return request;
    const std::string_view inner = fileName.substr(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    // With a format id "fmt", "remove-format-fmt-Echo.req" has the middle "format-fmt-Echo" and
    // gives that format, the product "Echo" and byFormat true. The first dash ends the format id,
    // so a product id may hold dashes but a format id may not. An unknown format returns before
    // valid is set.
    for (const std::string_view form : {std::string_view("edition-"), std::string_view("format-")}) {
        if (!inner.starts_with(form)) continue;
        const std::string_view rest = inner.substr(form.size());
        const auto dash = rest.find('-');
        if (dash == std::string_view::npos) return request;
        request.format = formatById(rest.substr(0, dash));
        if (request.format == nullptr) return request;
        request.productId = std::string(rest.substr(dash + 1));
        request.byFormat = form == "format-";
        request.valid = isIdCharacters(request.productId, 64);
        return request;
    }
    // With neither form the whole middle is the product id and no format is set;
    // removePluginFormat takes a null format as all of them.
    request.productId = std::string(inner);
    request.valid = isIdCharacters(request.productId, 64);
    return request;
}

std::string removalName(const RemoveRequest& request) {
    if (request.format == nullptr) return "remove-" + request.productId;
    return std::string(request.byFormat ? "remove-format-" : "remove-edition-") + std::string(request.format->id) +
           "-" + request.productId;
}

// exactName limits the search to the product's own file name, belowVersion to lower versions.
// Neither replaces the identity and signature checks, so without exactName a renamed copy is still
// found, and a foreign file under the product's name is left.
void removeBinary(std::string_view productId, const PluginFormat& format, std::string_view place,
                  std::string_view removalFolder, PlaceMode mode, RemovalTally& tally, bool exactName,
                  const std::optional<std::string>& belowVersion, const EngineSeams& seams) {
    const std::string expectedName = std::string(productId) + std::string(format.extension);
    auto listed = platform::listFolder(place);
    if (!listed) return;
    std::vector<platform::FolderEntry> kept;
    for (auto& entry : *listed) {
        if (kept.size() == entryLimit) break;
        if (!entry.name.ends_with(format.extension)) continue;
        if (exactName && !platform::equalsIgnoreCase(entry.name, expectedName)) continue;
        kept.push_back(std::move(entry));
    }
    for (const auto& entry : kept) {
        const std::string entryPath = platform::joinPath(place, entry.name);
        const auto kind = platform::entryKind(entryPath);
        if (isLinkOrMissing(kind) || !kindSuitsFormat(kind, format)) continue;
        const std::string binary = binaryPath(entryPath, format);
        if (platform::entryKind(binary) != platform::EntryKind::file) continue;

        auto opened = openPluginForRead(binary, seams);
        if (!opened) {
            // A product or edition removal judges by name: a copy under the
            // product's own name that a DAW holds is there, not absent, and the
            // request answers busy. An older request judges by version, which a
            // copy that cannot be read does not show: it is passed over.
            if (!belowVersion && opened.error() == platform::winerr::sharingViolation &&
                platform::equalsIgnoreCase(entry.name, expectedName))
                tally.partial = true;
            continue;
        }
        // Identity and signature are both read with the one open handle, so they speak of the same
        // file.
        const auto identity = identityOfHandle(&*opened);
        if (!identity || identity->productId != productId || identity->format != format.displayName) continue;
        if (belowVersion) {
            // With 2.0 as the limit, 1.9 goes; 2.0 itself and a version that cannot be compared
            // stay.
            const auto order = compareVersionTexts(identity->version, *belowVersion);
            if (!order.comparable || order.order >= 0) continue;
        }
        const bool makers = verifyPublisherSignature(binary, &*opened, false, pinnedSigners) == signedByMaker;
        // Closed before the move, since an open file can block the rename of itself or of the
        // bundle around it.
        opened->close();
        if (!makers) continue;
        if (mode == PlaceMode::service && format.isBundle() && !folderTreeIsSafe(entryPath)) {
            tally.unprotected = true;
            continue;
        }
        const std::string destination = platform::joinPath(removalFolder, format.id);
        (void)platform::createFolders(destination);
        const std::string target = freeTargetIn(destination, entry.name, format);
        // Covers both a destination that could not be created and an entry whose nine possible
        // names are all taken.
        if (platform::entryKind(destination) != platform::EntryKind::folder ||
            platform::entryKind(target) != platform::EntryKind::missing) {
            tally.partial = true;
            continue;
        }
        moveOut(entryPath, target, mode, tally);
    }
}

std::string removePluginFormat(std::string_view productId, std::string_view removedRoot, PlaceMode mode,
                               const PluginFormat* format, bool byFormat, std::string_view removalFolder,
                               const EngineSeams& seams) {
    // One stamp for the whole request, so the formats land side by side under one folder.
    const std::string folder =
        removalFolder.empty() ? platform::joinPath(removedRoot, stampText()) : std::string(removalFolder);
    RemovalTally tally;
    for (const auto& row : pluginFormats) {
        if (format != nullptr && format->id != row.id) continue;
        const std::string place = usualFolders(row.id);
        if (place.empty()) continue;
        const auto kind = platform::entryKind(place);
        if (kind == platform::EntryKind::missing) continue;
        if (kind != platform::EntryKind::folder) {
            tally.unprotected = true;
            continue;
        }
        // Service mode takes only protected places and user mode only the others, so neither
        // reaches into the other's folders.
        if (isProtectedPlace(place) != (mode == PlaceMode::service)) {
            tally.unprotected = true;
            continue;
        }
        // An edition request (a format without byFormat) looks only for the product's own file
        // name; the format and product forms accept copies under other names.
        removeBinary(productId, row, place, folder, mode, tally, format != nullptr && !byFormat, std::nullopt, seams);
    }
    purgeIfUser(mode, removedRoot);
    // Two copies moved and one refused give "removed 2 partial". With nothing moved, busy is
    // answered before unprotected, and user mode does not mention the places it skipped.
    const bool sayUnprotected = tally.unprotected && mode == PlaceMode::service;
    if (tally.moved >= 1) {
        std::string result = "removed " + std::to_string(tally.moved);
        if (tally.partial) result += " partial";
        if (sayUnprotected) result += " unprotected";
        return result;
    }
    if (tally.partial) return "rejected busy";
    return sayUnprotected ? "rejected absent unprotected" : "rejected absent";
}

std::optional<OlderRequest> parseOlderName(std::string_view fileName) {
    constexpr std::string_view prefix = "older-";
    constexpr std::string_view suffix = ".req";
    if (!fileName.starts_with(prefix) || !fileName.ends_with(suffix) || fileName.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    const std::string_view inner = fileName.substr(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    const auto dash = inner.find('-');
    const auto at = inner.find('@');
    if (dash == std::string_view::npos || at == std::string_view::npos) return std::nullopt;
    if (at < dash + 2 || at + 1 == inner.size()) return std::nullopt;
    OlderRequest request{formatById(inner.substr(0, dash)), std::string(inner.substr(dash + 1, at - dash - 1)),
                         std::string(inner.substr(at + 1))};
    // Comparing the version with itself shows whether it can be compared at all; one that cannot
    // would match no copy later.
    if (request.format == nullptr || !isIdCharacters(request.name, 64) || !isIdCharacters(request.version, 96) ||
        !compareVersionTexts(request.version, request.version).comparable)
        return std::nullopt;
    return request;
}

std::string applyOlderRequest(std::string_view name, const PluginFormat& format, std::string_view version,
                              std::string_view removedRoot, PlaceMode mode, const EngineSeams& seams) {
    const std::string place = usualFolders(format.id);
    if (!isIdCharacters(name, 96) || !isIdCharacters(version, 96) ||
        !compareVersionTexts(version, version).comparable)
        return "rejected name";
    if (place.empty() || platform::entryKind(place) == platform::EntryKind::missing) return "rejected absent";
    if (placeCheck(place, mode) != placeSuits)
        return mode == PlaceMode::service ? "rejected unprotected" : "rejected protected";

    // Older copies go only if a maker-signed one at the given version or above is there to stay.
    // With a limit of 2.0, copies 1.8 and 2.1 give "removed 1"; 1.8 alone gives "rejected kept"
    // and nothing moves.
    bool keeps = false;
    if (auto listed = platform::listFolder(place)) {
        std::size_t looked = 0;
        for (const auto& entry : *listed) {
            if (!entry.name.ends_with(format.extension)) continue;
            if (++looked > entryLimit) break;
            const std::string entryPath = platform::joinPath(place, entry.name);
            if (!kindSuitsFormat(platform::entryKind(entryPath), format)) continue;
            const std::string binary = binaryPath(entryPath, format);
            if (platform::entryKind(binary) != platform::EntryKind::file) continue;
            const auto identity = identityOfFile(binary);
            if (!identity || identity->productId != name || identity->format != format.displayName) continue;
            const auto order = compareVersionTexts(identity->version, version);
            if (!order.comparable || order.order < 0) continue;
            if (verifyPublisherSignature(binary, nullptr, false, pinnedSigners) != signedByMaker) continue;
            keeps = true;
            break;
        }
    }
    if (!keeps) return "rejected kept";

    RemovalTally tally;
    // exactName is false, so older copies under other file names go as well.
    removeBinary(name, format, place, platform::joinPath(removedRoot, stampText()), mode, tally, false,
                 std::string(version), seams);
    purgeIfUser(mode, removedRoot);
    if (tally.moved >= 1) return "removed " + std::to_string(tally.moved) + (tally.partial ? " partial" : "");
    if (tally.partial) return "rejected busy";
    if (tally.unprotected) return "rejected unprotected";
    return "rejected absent";
}

namespace {

// In user mode the application keeps its own removed root: folders of more
// than 30 days go, as the run purges "Updates\removed".
void purgeIfUser(PlaceMode mode, std::string_view removedRoot) {
    if (mode != PlaceMode::user || removedRoot.empty()) return;
    auto listed = platform::listFolder(removedRoot);
    if (!listed) return;
    // File times count steps of 100 ns, 10000000 to the second, so thirty days are 25920000000000.
    // A folder made by this run is newer than the limit and stays.
    const platform::FileTime limit = platform::fileTimeNow() - platform::FileTime{30} * 24 * 3600 * 10000000ull;
    for (const auto& entry : *listed)
        if (entry.kind == platform::EntryKind::folder && entry.name != "legacy" && entry.lastWriteTime < limit)
            (void)platform::removeTree(platform::joinPath(removedRoot, entry.name));
}

}  // namespace

}  // namespace torva::nexory::plugins

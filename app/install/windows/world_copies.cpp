// The copies of the product that already lie on this computer: where they
// are looked for, which entries count, and how each is classified.
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <set>
#include <system_error>
#include <thread>

#include "app/install/windows/win_world.h"
#include "common/legacy/legacy_judge.h"
#include "common/plugin_engine/plugin_temporaries.h"
#include "common/plugins/plugin_identity.h"
#include "common/plugin_engine/plugin_files.h"
#include "platform/base/win_path.h"
#include "platform/base/win_text.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

using platform::EntryKind;

constexpr std::size_t placeEntryLimit = 4000;
constexpr int deepestLevel = 2;  // a place, its subfolders and theirs

void addPlace(std::vector<WinWorld::Place>& places, const std::string& folder, const std::string& scope,
              const std::string& label, const std::string& serviceLabel) {
    if (folder.empty()) return;
    for (const auto& place : places)
        if (place.folder == folder || comparePaths(place.folder, folder)) return;
    places.push_back({folder, scope, label, serviceLabel});
}

bool hasWord(std::string_view text, std::string_view word) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (text.substr(start, end - start) == word) return true;
        start = end + 1;
    }
    return false;
}

bool endsWithIgnoringCase(std::string_view name, std::string_view extension) {
    return name.size() > extension.size() &&
           platform::equalsOrdinalIgnoringCase(name.substr(name.size() - extension.size()), extension);
}

struct Walk {
    std::size_t visited = 0;
    std::set<std::string> seen;
};

// An entry the walk found that may be a copy of the product.
struct Candidate {
    const std::string* format;
    const WinWorld::TargetFolder* target;
    std::string path;
    std::string expected;
    WinWorld::Place place;
    bool direct;
};

constexpr std::size_t judgesAtOnce = 4;

// Runs work(0) .. work(count - 1), on this thread and up to three more; a
// thread that cannot be made leaves its share to the others.
void eachSideBySide(std::size_t count, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (std::size_t i = next++; i < count; i = next++) work(i);
    };
    std::vector<std::thread> helpers;
    for (std::size_t made = 1; made < std::min(count, judgesAtOnce); ++made) {
        try {
            helpers.emplace_back(take);
        } catch (const std::system_error&) {
            break;
        }
    }
    take();
    for (auto& helper : helpers) helper.join();
}

// The former product's name against the store's id, which the store spells
// in its own case ("sonwick"): Windows' ordinal comparison ignoring case.
bool isFormerOf(const legacywin::LegacyProduct& row, const std::string& productId) {
    return platform::equalsOrdinalIgnoringCase(row.familyName, productId);
}

}  // namespace

std::vector<WinWorld::Place> WinWorld::placesFor(const std::string& format, const TargetFolder& target) const {
    std::vector<Place> places;
    for (const auto& [label, folder] : ground.usualFolderList(format))
        addPlace(places, folder, "computer", label == "usual" ? "standard" : label, label);
    for (const auto& place : ground.places)
        if (hasWord(place.formats, format)) addPlace(places, place.folder, place.scope, place.label, "");
    addPlace(places, target.folder, target.kind, "standard", "");
    return places;
}

std::vector<replace::Copy> WinWorld::copies(const replace::Request& request, const std::vector<std::string>& wanted) {
    std::vector<Candidate> candidates;
    Walk walk;
    for (const auto& format : wanted) {
        const auto targetEntry = targetFolders.find(format);
        if (targetEntry == targetFolders.end()) continue;
        const TargetFolder& target = targetEntry->second;
        const std::string_view extension = target.format->extension;
        const std::string expected = pluginPath(target);
        for (const auto& place : placesFor(format, target)) {
            if (platform::entryKind(place.folder) != EntryKind::folder) continue;
            walk.visited = 0;
            // Depth first, as a recursive listing goes; the cap ends the place silently.
            const std::function<void(const std::string&, int)> visit = [&](const std::string& folder, int level) {
                const auto listing = platform::listFolder(folder);
                if (!listing) return;
                for (const auto& entry : *listing) {
                    if (walk.visited >= placeEntryLimit) return;
                    ++walk.visited;
                    if (entry.kind == EntryKind::missing || entry.kind == EntryKind::symbolicLink ||
                        entry.kind == EntryKind::mountPoint)
                        continue;
                    if (entry.name.find(plugins::ownMarker) != std::string::npos) continue;
                    const std::string path = platform::joinPath(folder, entry.name);
                    if (endsWithIgnoringCase(entry.name, extension)) {
                        if (!walk.seen.insert(platform::asciiLower(path)).second) continue;
                        candidates.push_back({&format, &target, path, expected, place, level == 0});
                    } else if (entry.kind == EntryKind::folder && level < deepestLevel) {
                        visit(path, level + 1);
                    }
                }
            };
            visit(place.folder, 0);
        }
    }
    // Each copy's binary is read and its signature judged, a few milliseconds
    // each: side by side, then taken in the order they were found.
    std::vector<std::optional<replace::Copy>> classified(candidates.size());
    std::vector<std::exception_ptr> failures(candidates.size());
    eachSideBySide(candidates.size(), [&](std::size_t i) {
        const Candidate& c = candidates[i];
        try {
            classified[i] = classifyCopy(request, *c.format, *c.target, c.path, c.expected, c.place, c.direct);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    std::vector<replace::Copy> found;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (failures[i]) std::rethrow_exception(failures[i]);
        if (classified[i]) found.push_back(std::move(*classified[i]));
    }
    return found;
}

std::optional<replace::Copy> WinWorld::classifyCopy(const replace::Request& request, const std::string& format,
                                                    const TargetFolder& target, const std::string& entry,
                                                    const std::string& expected, const Place& place, bool direct) {
    const std::string name = platform::lastPart(entry);
    const std::string expectedName = platform::lastPart(expected);
    const std::string folder = platform::parentPath(entry);
    const std::string_view extension = target.format->extension;

    if (platform::entryKind(entry) == EntryKind::folder && plugins::bundleHoldsOnlyNewFiles(entry)) return std::nullopt;

    bool nameMatches = platform::equalsOrdinalIgnoringCase(name, expectedName);
    for (const auto& row : legacywin::legacyProducts) {
        if (!isFormerOf(row, productId) || (row.beta && !request.formerBetas)) continue;
        if (name == std::string(row.fileName) + std::string(extension)) nameMatches = true;
    }
    const std::string binary = bundleBinary(folder, name, format);
    const auto identity = binary.empty() ? std::nullopt : plugins::identityOfFile(binary);
    if (identity && identity->productId != productId) return std::nullopt;
    if (!identity && !nameMatches) return std::nullopt;

    const BundleVerdict verdict = classifyBundle(entry, format, expectedName);
    replace::Copy copy;
    copy.atPlace = comparePaths(entry, expected);
    if (verdict.result == 2) {
        if (!copy.atPlace) return std::nullopt;
        copy.status = 1;
        copy.kind = "unknown";
        copy.reason = verdict.otherMaker ? "other-publisher" : verdict.reason;
    } else {
        if (verdict.legacyRow != nullptr &&
            (!isFormerOf(*verdict.legacyRow, productId) || (verdict.legacyRow->beta && !request.formerBetas)))
            return std::nullopt;
        copy.status = verdict.result == 0 ? 0 : 1;
        copy.kind = verdict.word;
        if (verdict.legacyRow != nullptr) copy.identity = std::string(verdict.legacyRow->id);
    }
    const bool current = copy.status == 0 && copy.kind == "harbelle";
    if (current) copy.version = verdict.version;
    copy.product = productId;
    copy.format = format;
    copy.path = entry;
    copy.scope = place.scope;
    copy.placeName = place.label;
    copy.currentAtPlace = copy.atPlace && current;
    copy.sameBuild = copy.currentAtPlace && verdict.buildId == buildId && verdict.version == version;
    const bool inTarget = comparePaths(folder, target.folder);
    copy.strayed = !inTarget && (place.scope == "found" || (format == "vst2" && !current));

    const bool serviceMay =
        direct && !place.serviceLabel.empty() && plugins::isValidFileName(name, *target.format) &&
        isRequestName(legacyPutAsideName(place.serviceLabel, format, name, true) + ".req") &&
        (copy.status == 0 || (verdict.result == 1 && verdict.legacyRow != nullptr && place.serviceLabel == "usual"));
    if (verdict.result == 2 && !verdict.otherMaker) {
        copy.mover = 2;
    } else if (!ground.isServiceFolder(folder)) {
        copy.mover = 0;
    } else if (serviceMay) {
        copy.mover = 1;
    } else {
        copy.mover = 2;
        if (copy.reason.empty()) copy.reason = place.serviceLabel.empty() ? "system-folder" : "not-the-service's-to-move";
    }
    return copy;
}

BundleVerdict WinWorld::classifyBundle(const std::string& entry, const std::string& format,
                                       const std::string& expectedName) {
    const std::string folder = platform::parentPath(entry);
    const std::string name = platform::lastPart(entry);
    std::string key = entry + "|" + expectedName;
    // A binary that changed meanwhile is inspected again.
    if (const std::string binary = bundleBinary(folder, name, format); !binary.empty()) {
        if (const auto info = platform::fileInfo(binary)) {
            key += "|" + std::to_string(info->size & 0xFFFFFFFFu) + "|" + std::to_string(info->lastWriteTime >> 32) +
                   "|" + std::to_string(info->lastWriteTime & 0xFFFFFFFFu);
        }
    }
    {
        std::lock_guard lock(*verdictsMutex);
        if (const auto cached = bundleVerdicts.find(key); cached != bundleVerdicts.end()) return cached->second;
    }

    const legacywin::LegacyVerdict judged = legacywin::judgeBinary(folder, name, format, ground.formerPlaces, expectedName);
    BundleVerdict verdict;
    verdict.result = judged.kind;
    verdict.word = judged.word;
    verdict.legacyRow = judged.product;
    verdict.productId = judged.productId;
    verdict.version = judged.version;
    verdict.buildId = judged.buildId;
    verdict.otherMaker = judged.otherPublisher;
    verdict.reason = judged.reason;
    std::lock_guard lock(*verdictsMutex);
    bundleVerdicts[key] = verdict;
    return verdict;
}

}  // namespace torva::nexory

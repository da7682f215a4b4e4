#include "common/legacy/legacy_copies.h"

#include <chrono>
#include <stdexcept>

#include "common/plugins/plugin_format.h"
#include "platform/base/win_path.h"
#include "common/legacy/legacy_judge.h"
#include "common/legacy/legacy_probes.h"
#include "common/legacy/legacy_store.h"
#include "common/legacy/legacy_tables.h"
#include "common/legacy/legacy_text_files.h"
#include "common/plugin_engine/plugin_engine.h"

namespace torva::nexory::legacywin {
namespace {

using platform::winerr::accessDenied;
using platform::winerr::lockViolation;
using platform::winerr::sharingViolation;

bool worthRetrying(platform::WinCode error) {
    return error == sharingViolation || error == lockViolation || error == accessDenied;
}

std::string_view failedMoveWord(platform::WinCode error, const Places& places) {
    if (error == sharingViolation || error == lockViolation) return word::busy;
    if (error == accessDenied && places.mode == serviceView) return word::busy;
    return word::failed;
}

std::string usualFolderOf(const Places& places, std::string_view formatId) {
    if (!places.usualFolder) throw std::logic_error("no usual folder");
    return places.usualFolder(formatId);
}

// A destination that exists, is a folder and not a link, plain and accepted.
bool usableDestination(std::string_view folder, const Places& places) {
    if (folder.empty() || platform::entryKind(folder) != platform::EntryKind::folder) return false;
    if (!isPlainFolder(folder)) return false;
    return places.isProtected && places.isProtected(folder);
}

bool passesBinaryCheck(std::string_view binary, const Places& places) {
    if (places.mode != serviceView) return true;
    return places.binaryCheck ? places.binaryCheck(binary) : adminOnlyAcl(binary);
}

std::optional<std::string> labelledFolder(const Places& places, std::string_view formatId, std::string_view label) {
    if (!places.formatPlaces) return std::nullopt;
    for (auto& [placeLabel, folder] : places.formatPlaces(formatId))
        if (placeLabel == label) return folder;
    return std::nullopt;
}

// The copy form of a file name: a format of both tables and a plug-in name
// of printable ASCII.
bool isCopyRequestName(std::string_view formatId, std::string_view fileName) {
    const plugins::PluginFormat* format = plugins::formatById(formatId);
    if (formatRow(formatId) == nullptr || format == nullptr) return false;
    if (!parseEntryName(fileName)) return false;
    return plugins::isValidFileName(fileName, *format);
}

// A stored item that is a bundle must be a plain tree; a file passes.
bool plainItem(std::string_view item, const Places& places) {
    if (platform::entryKind(item) != platform::EntryKind::folder) return true;
    std::size_t budget = bundleEntryBudget;
    return isPlainTree(item, places, budget, 0);
}

void removeIfEmpty(std::string_view folder) {
    if (listEntries(folder, 1).empty()) platform::removeFolder(folder);
}

}  // namespace

LegacyStepResult moveIntoStore(std::string_view source, std::string_view fileName, std::string_view subFolder,
                               std::string_view formatId, std::string_view placeFolder, const Places& places) {
    if (!storeReady(places)) return {word::denied, {}};
    const std::string origin(placeFolder);
    const platform::FileTime now = nowFileTime();
    std::string stamp, entry, formatFolder, subPath, target;
    bool chosen = false;
    for (int i = 0; i < stampCandidates && !chosen; ++i) {
        stamp = entryStamp(now + static_cast<platform::FileTime>(i) * fileTimeSecond);
        if (stamp.empty()) continue;
        entry = platform::joinPath(places.store, stamp);
        subPath = subFolder.empty() ? entry : platform::joinPath(entry, subFolder);
        formatFolder = platform::joinPath(subPath, formatId);
        target = platform::joinPath(formatFolder, fileName);
        if (platform::entryKind(target) != platform::EntryKind::missing) continue;
        if (!findStoredCopy(places.store, stamp, formatId, fileName).holdingFolder.empty()) continue;
        if (places.mode == userView) {
            const std::string originFile = platform::joinPath(formatFolder, "origin.txt");
            if (platform::entryKind(originFile) != platform::EntryKind::missing) {
                const auto lines = readTextLines(originFile, 2);
                if (lines.size() != 1 || lines.front() != origin) continue;
            }
        }
        chosen = true;
    }
    if (!chosen) return {word::failed, {}};

    const auto tidy = [&] {
        if (!subFolder.empty()) removeIfEmpty(formatFolder);
        pruneEntry(entry);
    };
    bool ready = checkStore(entry, places);
    if (ready && !subFolder.empty()) ready = checkStore(subPath, places);
    if (ready) ready = checkStore(formatFolder, places);
    if (ready && places.mode == userView) {
        const std::string originFile = platform::joinPath(formatFolder, "origin.txt");
        if (platform::entryKind(originFile) == platform::EntryKind::missing)
            ready = writeTextAtomically(originFile, origin + "\n");
    }
    if (!ready) {
        tidy();
        return {word::failed, {}};
    }

    platform::WinCode error = 0;
    for (int attempt = 1; attempt <= moveAttemptsIntoStore; ++attempt) {
        if (moveFile(source, target, places.mode, error)) {
            writeIndex(places);
            return {word::done, stamp};
        }
        if (!worthRetrying(error)) break;
        places.engine.pause(std::chrono::milliseconds(300));
    }
    tidy();
    return {failedMoveWord(error, places), {}};
}

LegacyStepResult asideCopy(std::string_view productId, std::string_view formatId, const Places& places) {
    const LegacyProduct* product = productById(productId);
    const LegacyFormat* format = formatRow(formatId);
    if (product == nullptr || format == nullptr) return {word::unknown, {}};
    const std::string place = usualFolderOf(places, formatId);
    std::string copy;
    switch (inspectPlace(*product, *format, place, places, &copy)) {
        case placeFormerCopy: break;
        case placeAbsent: return {word::absent, {}};
        case placeOther: return {word::foreign, {}};
        default: return {word::denied, {}};
    }
    return moveIntoStore(copy, fileNameFor(*product, *format), {}, formatId, place, places);
}

LegacyStepResult restoreCopy(std::string_view productId, std::string_view formatId, const Places& places) {
    const LegacyProduct* product = productById(productId);
    const LegacyFormat* format = formatRow(formatId);
    if (product == nullptr || format == nullptr) return {word::unknown, {}};
    const std::string name = fileNameFor(*product, *format);

    std::string stamp;
    for (const auto& candidate : storeEntries(places.store)) {
        const int state =
            exactNameState(platform::joinPath(platform::joinPath(places.store, candidate), formatId), name);
        if (state == nameFile || state == nameFolder) {
            stamp = candidate;
            break;
        }
    }
    if (stamp.empty()) {
        const std::string wanted = std::string(productId) + " " + std::string(formatId);
        for (const auto& line : readTextLines(platform::joinPath(places.store, "purged.txt"), 4096))
            if (line.size() > 16 && line.substr(16) == wanted) return {word::expired, {}};
        return {word::absent, {}};
    }

    const std::string entry = platform::joinPath(places.store, stamp);
    const std::string formatFolder = platform::joinPath(entry, formatId);
    const std::pair<std::string_view, const std::string*> levels[] = {
        {"legacy", &places.store}, {"stamp", &entry}, {"format", &formatFolder}};
    for (const auto& [label, folder] : levels)
        if (!places.isAdminOnly || !places.isAdminOnly(*folder)) {
            storeRefused(places, label, *folder, 0);
            return {word::denied, {}};
        }

    std::string destination;
    if (places.mode == userView) {
        const auto lines = readTextLines(platform::joinPath(formatFolder, "origin.txt"), 2);
        if (lines.size() == 1) destination = lines.front();
    } else {
        destination = usualFolderOf(places, formatId);
    }
    if (!usableDestination(destination, places)) return {word::denied, {}};
    if (platform::entryKind(platform::joinPath(destination, name)) != platform::EntryKind::missing)
        return {word::occupied, {}};

    const auto when = parseStamp(stamp);
    if (!when) return {word::denied, {}};
    const platform::FileTime now = nowFileTime();
    if (*when > now && *when - now > futureTolerance) return {word::denied, {}};
    if (*when < now && now - *when > expiryAge) return {word::expired, {}};

    const std::string item = platform::joinPath(formatFolder, name);
    std::string binary = item;
    if (platform::entryKind(item) == platform::EntryKind::folder) {
        if (!format->mayBeBundle || !plainItem(item, places)) return {word::foreign, {}};
        binary = bundleBinaryPath(item, *product, *format);
    }
    if (platform::entryKind(binary) != platform::EntryKind::file) return {word::foreign, {}};
    const ImageProbe probe = probeImage(binary);
    if (!probe.isImage || probe.hasIdentitySection) return {word::foreign, {}};
    if (!isFormerRelease(places, productId, formatId, binary) || !passesBinaryCheck(binary, places))
        return {word::foreign, {}};

    platform::WinCode error = 0;
    if (!moveFile(item, platform::joinPath(destination, name), places.mode, error))
        return {failedMoveWord(error, places), {}};
    pruneEntry(entry);
    writeIndex(places);
    return {word::done, stamp};
}

LegacyStepResult putAsideCopy(std::string_view label, std::string_view formatId, std::string_view fileName,
                              bool agreed, const Places& places) {
    if (!isCopyRequestName(formatId, fileName)) return {word::unknown, {}};
    const auto folder = labelledFolder(places, formatId, label);
    if (!folder) return {word::unknown, {}};
    if (platform::entryKind(*folder) == platform::EntryKind::missing) return {word::absent, {}};
    if (!isPlainFolder(*folder) || !places.isProtected || !places.isProtected(*folder)) return {word::denied, {}};
    const int state = exactNameState(*folder, fileName);
    if (state == nameAbsent) return {word::absent, {}};
    if (state == nameLink || state == nameSpelledOtherwise) return {word::foreign, {}};

    const LegacyVerdict verdict = judgeBinary(*folder, fileName, formatId, places);
    const bool accepted = verdict.kind == verdictOurs ||
                          (verdict.kind == verdictUnknown && agreed && label == "usual" && verdict.product != nullptr);
    if (!accepted) return {word::foreign, {}};

    const std::string binary = binaryPath(*folder, fileName, state, *plugins::formatById(formatId));
    const std::string item = platform::joinPath(*folder, fileName);
    if (binary.empty() || !plainItem(item, places) || !passesBinaryCheck(binary, places)) return {word::denied, {}};

    const std::string kind = verdict.kind == verdictUnknown ? "named" : verdict.product != nullptr ? "former" : "harbelle";
    const std::string subFolder = kind == "former" && label == "usual" ? std::string() : kind + "-" + std::string(label);
    return moveIntoStore(item, fileName, subFolder, formatId, *folder, places);
}

LegacyStepResult putBackCopy(std::string_view stamp, std::string_view formatId, std::string_view fileName,
                             const Places& places) {
    if (!isCopyRequestName(formatId, fileName) || !hasStampForm(stamp)) return {word::unknown, {}};
    const auto when = parseStamp(stamp);
    if (!when) return {word::denied, {}};
    const platform::FileTime now = nowFileTime();
    if (*when > now && *when - now > futureTolerance) return {word::denied, {}};
    const bool expired = *when < now && now - *when > expiryAge;
    const StoredCopy stored = findStoredCopy(places.store, stamp, formatId, fileName);
    if (expired) return {word::expired, {}};
    if (stored.holdingFolder.empty()) return {word::absent, {}};

    const std::string entry = platform::joinPath(places.store, stamp);
    for (std::string level = stored.holdingFolder;; level = platform::parentPath(level)) {
        if (!places.isAdminOnly || !places.isAdminOnly(level)) {
            storeRefused(places, "put-back", level, 0);
            return {word::denied, {}};
        }
        if (platform::pathsEqual(level, places.store) || platform::parentPath(level).empty()) break;
    }

    const auto destination = labelledFolder(places, formatId, stored.label);
    if (!destination || !usableDestination(*destination, places)) return {word::denied, {}};
    if (platform::entryKind(platform::joinPath(*destination, fileName)) != platform::EntryKind::missing)
        return {word::occupied, {}};

    const LegacyVerdict verdict = judgeBinary(stored.holdingFolder, fileName, formatId, places);
    const bool accepted = stored.kind == "named" ? verdict.kind != verdictNotOurs : verdict.kind == verdictOurs;
    if (!accepted) return {word::foreign, {}};
    const std::string item = platform::joinPath(stored.holdingFolder, fileName);
    const std::string binary = binaryPath(stored.holdingFolder, fileName, exactNameState(stored.holdingFolder, fileName),
                                          *plugins::formatById(formatId));
    if (binary.empty() || !plainItem(item, places) || !passesBinaryCheck(binary, places)) return {word::foreign, {}};

    platform::WinCode error = 0;
    if (!moveFile(item, platform::joinPath(*destination, fileName), places.mode, error))
        return {failedMoveWord(error, places), {}};
    removeIfEmpty(stored.holdingFolder);
    pruneEntry(entry);
    writeIndex(places);
    return {word::done, std::string(stamp)};
}

}  // namespace torva::nexory::legacywin

#include "updater/requests/pending_folder.h"

#include <algorithm>

#include "common/grants/pending_names.h"
#include "platform/security/file_security.h"

#include "updater/base/folder_protection.h"
#include "updater/base/updater_paths.h"

namespace torva::nexory::updates {

namespace {
constexpr std::string_view keepMarker = pending::keepMarker;
// How many names the hand-over steps look through.
constexpr std::size_t handOverLook = 16384;
// How deep a folder left in the folder is removed in one pass.
constexpr int leftFolderDepth = 64;
// A build of the updater from before set folders (NEXORY_UPDATER_FIXED_NAMES_ONLY):
// it reads the fixed names alone and never looks at a folder in pending, as
// the updaters installed before them do.
#ifdef NEXORY_UPDATER_FIXED_NAMES_ONLY
constexpr bool fixedNamesOnly = true;
#else
constexpr bool fixedNamesOnly = false;
#endif
}

PendingFolder::PendingFolder(std::string path, UnixClock clock) : path_(std::move(path)), clock_(std::move(clock)) {
    // Users may open the folder and its files too; their marks never stop a pass.
    auto folder = platform::openFolder(path_, platform::accessRead, platform::shareRead, platform::flagWritersMarksOnly);
    if (!folder) return;  // missing, a file, or a link or mount point (never followed)
    handle_ = std::move(*folder);
    finalPath_ = finalPathOf(handle_);
    if (finalPath_.empty()) return;
    usable_ = platform::entryKind(joinPath(finalPath_, keepMarker)) == platform::EntryKind::file;
}

std::vector<std::string> PendingFolder::list(std::size_t maxEntries) const {
    std::vector<std::string> names;
    if (!usable_) return names;
    auto entries = platform::listFolder(finalPath_);
    if (!entries) return names;
    for (const auto& entry : *entries) {
        if (names.size() >= maxEntries) break;
        if (entry.kind == platform::EntryKind::folder || entry.kind == platform::EntryKind::mountPoint) continue;
        names.push_back(entry.name);
    }
    return names;
}

std::vector<std::string> PendingFolder::requestNames(std::size_t maxEntries) {
    std::vector<std::string> names;
    if (!usable_) return names;
    auto entries = platform::listFolder(finalPath_);
    if (!entries) return names;
    const std::int64_t now = clock_ ? clock_() : systemUnixNow();
    const auto young = [&](const std::string& name) {
        const auto info = platform::fileInfo(joinPath(finalPath_, name));
        return info && now - platform::unixFromFileTime(info->creationTime) <= pending::temporaryNameSeconds;
    };
    setFolders_.clear();
    for (const auto& entry : *entries) {
        if (entry.kind == platform::EntryKind::folder || entry.kind == platform::EntryKind::mountPoint) {
            if (fixedNamesOnly) continue;
            if (entry.kind == platform::EntryKind::folder && !pending::subjectOfSetFolder(entry.name).empty()) {
                if (setFolders_.size() < maxEntries) setFolders_.push_back(entry.name);
                continue;
            }
            // A set being written, by its writer alone.
            if (entry.kind == platform::EntryKind::folder && pending::isTemporaryName(entry.name) && young(entry.name))
                continue;
            // Anything else a user left here would stay in the program's tree;
            // a link or mount point goes as itself, never followed.
            (void)platform::removeListedEntry(handle_, entry.name, leftFolderDepth);
            continue;
        }
        // A pipe or any entry that is no file, or a name no Windows path
        // reaches: no pass could take it, so it goes at once as itself.
        if ((entry.kind != platform::EntryKind::file && entry.kind != platform::EntryKind::symbolicLink) ||
            !platform::isValidFileName(entry.name)) {
            (void)platform::removeListedEntry(handle_, entry.name, leftFolderDepth);
            continue;
        }
        if (pending::isRequestName(entry.name)) {
            if (names.size() < maxEntries && !equalsIgnoringCase(entry.name, keepMarker)) names.push_back(entry.name);
            continue;
        }
        // Its writer may still be at it.
        if (pending::isTemporaryName(entry.name) && young(entry.name)) continue;
        (void)take(entry.name, 0);
    }
    return names;
}

std::vector<std::string> PendingFolder::inTurnByOwner(const std::vector<std::string>& names) const {
    std::vector<std::string> owners;
    std::vector<std::vector<std::string>> byOwner;
    for (const auto& name : names) {
        const auto security = platform::securityOf(joinPath(finalPath_, name));
        const std::string owner = security ? security->ownerSid : std::string();
        const auto at = std::find(owners.begin(), owners.end(), owner);
        if (at == owners.end()) {
            owners.push_back(owner);
            byOwner.push_back({name});
        } else {
            byOwner[static_cast<std::size_t>(at - owners.begin())].push_back(name);
        }
    }
    std::vector<std::string> ordered;
    ordered.reserve(names.size());
    for (std::size_t round = 0; ordered.size() < names.size(); ++round)
        for (const auto& own : byOwner)
            if (round < own.size()) ordered.push_back(own[round]);
    return ordered;
}

std::vector<std::string> PendingFolder::handOverStems(std::string_view subject) {
    // One name per set stands for it in the ordering (its files share an owner
    // when they are one writer's).
    std::vector<std::string> firstNames;
    std::vector<std::string> stems;
    const std::vector<std::string> names = requestNames(handOverLook);
    for (const auto& name : setFolders_) {
        if (pending::subjectOfSetFolder(name) != subject) continue;
        stems.push_back(name);
        firstNames.push_back(name);
    }
    for (const auto& name : names) {
        const auto parts = pending::handOverParts(name);
        if (!parts || parts->subject != subject || (fixedNamesOnly && !parts->attempt.empty())) continue;
        const std::string stem(parts->stem);
        if (std::find(stems.begin(), stems.end(), stem) != stems.end()) {
            // Loose files under the stem of a set's folder are no part of it.
            if (isSetFolder(stem)) (void)take(name, 0);
            continue;
        }
        stems.push_back(stem);
        firstNames.push_back(name);
    }
    std::vector<std::string> ordered;
    for (const auto& name : inTurnByOwner(firstNames))
        ordered.emplace_back(isSetFolder(name) ? name : std::string(pending::handOverParts(name)->stem));
    return ordered;
}

bool PendingFolder::isSetFolder(const std::string& stem) const {
    return std::find(setFolders_.begin(), setFolders_.end(), stem) != setFolders_.end();
}

TakenFile PendingFolder::takeFromSet(const std::string& stem, const std::string& name, std::uint64_t limit) {
    const std::string_view subject = pending::subjectOfSetFolder(stem);
    if (!usable_ || subject.empty() || !pending::isSetFileName(subject, name)) return {};
    const std::string setPath = joinPath(finalPath_, stem);
    // The set's folder itself, never a link, held while its file is taken.
    auto set = platform::openFolder(setPath, platform::accessRead, platform::shareRead, platform::flagWritersMarksOnly);
    if (!set || !equalsIgnoringCase(finalPathOf(*set), setPath)) return {};
    return readAndDelete(heldAt(joinPath(setPath, name), limit, false), limit);
}

void PendingFolder::removeSet(const std::string& stem) {
    if (!usable_ || pending::subjectOfSetFolder(stem).empty()) return;
    // Whatever its writer put in it, however deep, or the next pass takes it again.
    (void)platform::removeListedEntry(handle_, stem, leftFolderDepth);
    setFolders_.erase(std::remove(setFolders_.begin(), setFolders_.end(), stem), setFolders_.end());
}

TakenFile PendingFolder::take(const std::string& name, std::uint64_t limit) {
    return readAndDelete(takeHeld(name, limit, false), limit);
}

TakenFile PendingFolder::readAndDelete(HeldRequestFile held, std::uint64_t limit) {
    TakenFile taken;
    taken.state = held.state;
    taken.deleted = held.deleted;
    if (held.state == TakenFile::State::read) {
        auto bytes = held.file.readAll(limit);
        if (bytes && bytes->size() == held.size) taken.bytes = std::move(*bytes);
        else taken.state = TakenFile::State::refused;
    }
    if (held.file.isOpen()) taken.deleted = held.file.deleteHeld() == platform::winerr::success;
    return taken;
}

HeldRequestFile PendingFolder::takeHeld(const std::string& name, std::uint64_t limit) { return takeHeld(name, limit, true); }

HeldRequestFile PendingFolder::takeHeld(const std::string& name, std::uint64_t limit, bool deleteNow) {
    if (!usable_ || name.empty() || name.find_first_of("\\/:") != std::string::npos ||
        equalsIgnoringCase(name, keepMarker))
        return {};
    return heldAt(joinPath(finalPath_, name), limit, deleteNow);
}

HeldRequestFile PendingFolder::heldAt(const std::string& path, std::uint64_t limit, bool deleteNow) {
    HeldRequestFile taken;
    auto file = platform::openFile(path, platform::accessRead | platform::accessDelete, platform::shareRead,
                                   platform::Disposition::openExisting, platform::flagWritersMarksOnly);
    if (!file) {
        // A link planted under a request's name is removed as the link itself.
        if (file.error() == platform::winerr::cantAccessFile &&
            platform::entryKind(path) == platform::EntryKind::symbolicLink) {
            taken.state = TakenFile::State::refused;
            taken.deleted = platform::deleteFile(path) == platform::winerr::success;
        }
        return taken;
    }
    taken.state = TakenFile::State::refused;
    const auto info = file->info();
    const std::string final = info && info->kind == platform::EntryKind::file && info->hardLinks == 1
                                  ? finalPathOf(*file)
                                  : std::string();
    if (!final.empty() && equalsIgnoringCase(final, path) && info->size <= limit) {
        taken.state = TakenFile::State::read;
        taken.size = info->size;
    }
    if (!final.empty() && equalsIgnoringCase(final, path)) {
        // Deleted at once, or by the caller after reading; either way through this handle.
        taken.file = std::move(*file);
        if (deleteNow) taken.deleted = taken.file.deleteHeld() == platform::winerr::success;
    } else {
        taken.state = TakenFile::State::refused;
    }
    if (taken.state != TakenFile::State::read && taken.file.isOpen()) {
        if (!taken.deleted) taken.deleted = taken.file.deleteHeld() == platform::winerr::success;
        taken.file.close();
    }
    return taken;
}

}  // namespace torva::nexory::updates

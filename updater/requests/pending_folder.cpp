#include "updater/requests/pending_folder.h"

#include "common/grants/pending_names.h"

#include "updater/base/folder_protection.h"
#include "updater/base/updater_paths.h"

namespace torva::nexory::updates {

namespace {
constexpr std::string_view keepMarker = pending::keepMarker;
}

PendingFolder::PendingFolder(std::string path, UnixClock clock) : path_(std::move(path)), clock_(std::move(clock)) {
    auto folder = platform::openFolder(path_, platform::accessRead, platform::shareRead);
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
    for (const auto& entry : *entries) {
        if (entry.kind == platform::EntryKind::folder || entry.kind == platform::EntryKind::mountPoint) continue;
        if (pending::isRequestName(entry.name)) {
            if (names.size() < maxEntries && !equalsIgnoringCase(entry.name, keepMarker)) names.push_back(entry.name);
            continue;
        }
        if (pending::isTemporaryName(entry.name)) {
            // Its writer may still be at it.
            const auto info = platform::fileInfo(joinPath(finalPath_, entry.name));
            if (info && now - platform::unixFromFileTime(info->creationTime) <= pending::temporaryNameSeconds) continue;
        }
        (void)take(entry.name, 0);
    }
    return names;
}

TakenFile PendingFolder::take(const std::string& name, std::uint64_t limit) {
    TakenFile taken;
    if (!usable_ || name.empty() || name.find_first_of("\\/:") != std::string::npos ||
        equalsIgnoringCase(name, keepMarker))
        return taken;
    const std::string path = joinPath(finalPath_, name);
    auto file = platform::openFile(path, platform::accessRead | platform::accessDelete, platform::shareRead,
                                   platform::Disposition::openExisting);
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
    if (!info || info->kind != platform::EntryKind::file || info->hardLinks != 1) return taken;
    const std::string final = finalPathOf(*file);
    if (final.empty() || !equalsIgnoringCase(final, path)) return taken;
    if (info->size <= limit) {
        auto bytes = file->readAll(limit);
        if (bytes && bytes->size() == info->size) {
            taken.bytes = std::move(*bytes);
            taken.state = TakenFile::State::read;
        }
    }
    taken.deleted = file->deleteHeld() == platform::winerr::success;
    return taken;
}

}  // namespace torva::nexory::updates

/*
 * Moves plug-in copies into stamped reserve folders and back again. An entry is made first and
 * then filled; an error travels inside the ReserveEntry, and an entry that carries one is passed
 * on untouched. On one volume a move is a rename, otherwise a full copy followed by removal of the
 * source. The order there is the central rule: nothing is removed from the source before the whole
 * copy stands, and the copy is given up only once the source is whole again. The way back follows
 * the same pattern, and both directions tidy the entry's empty folders.
 */
#include "app/install/windows/reserve.h"

#include <cstdio>
#include <ctime>

#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

using platform::EntryKind;

constexpr int highestEntryNumber = 999;
// Bounds the recursion of copying, restoring and removing. The top entry has depth 0, so levels 0
// to 64 are handled and level 65 fails.
constexpr int copyDepthLimit = 64;
constexpr int cleanupAttempts = 10;

// Success becomes an empty error code, which lets callers test the result with a plain `if
// (error)`.
std::error_code winError(platform::WinCode code) {
    return code == platform::winerr::success ? std::error_code() : platform::winError(code);
}

std::error_code generic(int value) { return {value, std::generic_category()}; }

// Compares drive letters only. A path that does not parse counts as another volume, and a volume
// mounted in a folder is not noticed here; the rename reports that case as notSameDevice.
bool sameVolume(std::string_view a, std::string_view b) {
    const auto pa = platform::parseWinPath(a);
    const auto pb = platform::parseWinPath(b);
    return pa.path && pb.path && pa.path->drive == pb.path->drive;
}

// Removes what a failed copy left; a folder that is not empty yet or still
// held is tried again, up to ten times in all.
void removeCopied(const std::string& path) {
    // Success or any other error ends the attempts. The outcome is not reported, since the caller
    // already returns the error that led here.
    for (int attempt = 0; attempt < cleanupAttempts; ++attempt) {
        const auto code = platform::removeTree(path);
        if (code != platform::winerr::dirNotEmpty && code != platform::winerr::accessDenied) return;
    }
}

// Copies a file, a folder with its contents, or a link as a link; never
// replaces anything at `to`.
std::error_code copyTree(const std::string& from, const std::string& to, int depth);

// copyTree of a whole copy; what it made is removed again when it fails
// (never what stood at `to` before).
std::error_code copyWhole(const std::string& from, const std::string& to);

std::error_code copyTree(const std::string& from, const std::string& to, int depth) {
    if (depth > copyDepthLimit) return winError(platform::winerr::filenameTooLong);
    switch (platform::entryKind(from)) {
        case EntryKind::file: return winError(platform::copyFile(from, to, false));
        case EntryKind::symbolicLink:
        case EntryKind::mountPoint: {
            // A link is made anew with the same target instead of being followed, so the contents
            // behind it are neither copied nor duplicated. The two kinds need different calls to
            // stay what they were.
            const bool mount = platform::entryKind(from) == EntryKind::mountPoint;
            const auto target = platform::linkTarget(from);
            if (!target) return winError(target.error());
            return winError(mount ? platform::createMountPoint(to, *target) : platform::createSymbolicLink(to, *target));
        }
        case EntryKind::folder: {
            // The folder must be new: creating it fails when something already stands there, which
            // keeps the copy from mixing with foreign contents.
            if (const auto made = platform::createFolder(to); made != platform::winerr::success) return winError(made);
            const auto listing = platform::listFolder(from);
            if (!listing) return winError(listing.error());
            // The first failure ends the walk and leaves a partial tree; copyWhole, which started
            // it, clears that away.
            for (const auto& entry : *listing)
                if (auto error = copyTree(platform::joinPath(from, entry.name), platform::joinPath(to, entry.name),
                                          depth + 1))
                    return error;
            return {};
        }
        case EntryKind::missing: return generic(static_cast<int>(std::errc::no_such_file_or_directory));
        case EntryKind::other: break;
    }
    return winError(platform::winerr::accessDenied);
}

std::error_code copyWhole(const std::string& from, const std::string& to) {
    if (platform::entryKind(to) != EntryKind::missing) return generic(static_cast<int>(std::errc::file_exists));
    auto error = copyTree(from, to, 0);
    // Something may appear at `to` between the check above and the copy. Creation then fails with
    // one of these codes, and what stands there is not ours, so it must not be removed. Error
    // codes compare by category too, so only codes of the file layer match.
    const bool madeNothing = error == winError(platform::winerr::alreadyExists) ||
                             error == winError(platform::winerr::fileExists);
    if (error && !madeNothing) removeCopied(to);
    return error;
}

// Puts back under `to` what is missing there of the tree at `from`, leaving
// what still stands untouched.
std::error_code restoreMissing(const std::string& from, const std::string& to, int depth) {
    if (depth > copyDepthLimit) return winError(platform::winerr::filenameTooLong);
    const EntryKind there = platform::entryKind(to);
    // A missing part is copied as a whole subtree. The depth is carried on, so the limit holds for
    // the restored path altogether.
    if (there == EntryKind::missing) return copyTree(from, to, depth);
    // Whatever still stands and is not a folder on both sides is left alone. If a.dll was removed
    // and b.dll was held, the walk copies a.dll back and returns here for b.dll.
    if (there != EntryKind::folder || platform::entryKind(from) != EntryKind::folder) return {};
    const auto listing = platform::listFolder(from);
    if (!listing) return winError(listing.error());
    for (const auto& entry : *listing)
        if (auto error = restoreMissing(platform::joinPath(from, entry.name), platform::joinPath(to, entry.name),
                                        depth + 1))
            return error;
    return {};
}

// Works depth first and counts each entry, the folder itself included: a folder with two files
// gives 3. `error` must be clear on the first call, as removeAll sees to, because the loop stops
// as soon as it is set.
std::uintmax_t removeEntry(const std::string& path, std::error_code& error, int depth) {
    if (depth > copyDepthLimit) {
        error = winError(platform::winerr::filenameTooLong);
        return 0;
    }
    std::uintmax_t removed = 0;
    platform::WinCode code = platform::winerr::success;
    switch (platform::entryKind(path)) {
        // Nothing there is no failure, so an entry that vanished during the walk does not stop it.
        case EntryKind::missing: return 0;
        case EntryKind::folder: {
            const auto listing = platform::listFolder(path);
            if (!listing) {
                error = winError(listing.error());
                return removed;
            }
            for (const auto& entry : *listing) {
                removed += removeEntry(platform::joinPath(path, entry.name), error, depth + 1);
                if (error) return removed;
            }
            // Comes after the contents, since only an empty folder can be removed.
            code = platform::removeFolder(path);
            break;
        }
        // Removed without listing it, because listing would lead into the mounted target and
        // delete its contents.
        case EntryKind::mountPoint: code = platform::removeFolder(path); break;
        case EntryKind::file:
            // A tree goes whole: the read-only attribute does not keep a file.
            if (const auto info = platform::fileInfo(path); info && info->readOnly) platform::setReadOnly(path, false);
            code = platform::deleteFile(path);
            break;
        default: code = platform::deleteFile(path); break;
    }
    if (code != platform::winerr::success) {
        error = winError(code);
        return removed;
    }
    return removed + 1;
}

// Moves across volumes by copy and delete. When everything was copied but
// the source could not be removed entirely, the source's removed parts come
// back from the copy; `sourceRestored` tells whether that worked.
std::error_code copyAcross(const std::string& from, const std::string& to, bool& sourceRestored) {
    // True from the start, as a failed copy has not touched the source.
    sourceRestored = true;
    if (auto error = copyWhole(from, to)) return error;
    std::error_code removal;
    removeAll(from, removal);
    if (!removal) return {};
    // Removal reported an error, yet nothing is left at the source. The copy is now the only one,
    // so it stays and the caller is told that the source was not restored.
    if (platform::entryKind(from) == EntryKind::missing) {
        sourceRestored = false;
        return removal;
    }
    sourceRestored = !restoreMissing(to, from, 0);
    // The copy may go only after the source is whole; until then it holds the only version of the
    // removed parts. The removal error is returned in either case, and the flag tells the two
    // outcomes apart.
    if (sourceRestored) removeCopied(to);
    return removal;
}

}  // namespace

// The stamp has a resolution of one second, so copies set aside within the same second share a
// stamp folder and differ by their number. tm_year counts from 1900 and tm_mon from 0, hence the
// additions.
std::string reserveStamp(ReserveClock::time_point when) {
    const std::time_t seconds = ReserveClock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

bool makeFolderChain(std::string_view folder, std::error_code& error) {
    error.clear();
    const auto parsed = platform::parseWinPath(folder);
    if (!parsed.path) {
        error = winError(platform::winerr::invalidName);
        return false;
    }
    std::string prefix = std::string(1, parsed.path->drive) + ":\\";
    // For D:\A\B the chain is D:\, D:\A and D:\A\B, checked from the root down so that each
    // folder's parent stands before it is made.
    std::vector<std::string> chain{prefix};
    for (const auto& name : parsed.path->names) {
        prefix = platform::joinPath(prefix, name);
        chain.push_back(prefix);
    }
    for (const auto& step : chain) {
        switch (platform::entryKind(step)) {
            case EntryKind::folder: continue;
            // A link is refused even when it leads to a folder, as the rest of the chain would be
            // made at its target. Folders made before a refusal remain.
            case EntryKind::symbolicLink: error = generic(errorLinkInTheWay); return false;
            case EntryKind::mountPoint:
            case EntryKind::file:
            case EntryKind::other: error = generic(errorNotAFolder); return false;
            case EntryKind::missing: break;
        }
        if (const auto made = platform::createFolder(step); made != platform::winerr::success) {
            error = winError(made);
            return false;
        }
        // Applies only to folders made here; one that already stood keeps its attribute.
        platform::setReadOnly(step, false);
    }
    return true;
}

ReserveEntry makeReserveEntry(std::string_view copy, std::string_view reserveFolder, ReserveClock::time_point now) {
    ReserveEntry entry;
    entry.stamp = reserveStamp(now);
    const std::string stampFolder = platform::joinPath(reserveFolder, entry.stamp);
    std::string candidate;
    // With 1 and 2 taken, 3 is chosen. With all 999 taken the loop ends on 999, which
    // makeFolderChain accepts as an existing folder; the move still does not replace what lies in
    // it.
    for (int n = 1; n <= highestEntryNumber; ++n) {
        candidate = platform::joinPath(stampFolder, std::to_string(n));
        if (platform::entryKind(candidate) == EntryKind::missing) break;
    }
    std::error_code error;
    if (!makeFolderChain(candidate, error)) {
        entry.error = error;
        return entry;
    }
    // Set only after the folders stand, so an empty path means that no entry folder is ready. The
    // path itself does not exist yet: it is where the copy will go.
    entry.path = platform::joinPath(candidate, platform::lastPart(copy));
    return entry;
}

ReserveEntry moveIntoReserve(std::string_view copy, ReserveEntry entry) {
    if (entry.error) return entry;
    const std::string source(copy);
    std::error_code error;
    bool counted = false;
    if (entry.path.empty()) {
        error = generic(static_cast<int>(std::errc::invalid_argument));
    } else {
        const auto info = platform::fileInfo(source);
        // Not found is reported below as the generic "no such file", while other failures, such as
        // denied access, keep their own code.
        if (!info && info.error() != platform::winerr::fileNotFound && info.error() != platform::winerr::pathNotFound) {
            error = winError(info.error());
        } else if (!info || info->kind == EntryKind::symbolicLink) {
            error = generic(static_cast<int>(std::errc::no_such_file_or_directory));
        } else if (!sameVolume(source, entry.path)) {
            bool restored = true;
            error = copyAcross(source, entry.path, restored);
            // The whole copy is in the entry and the source could not be made
            // whole again: the entry is what is left to give back.
            counted = error && !restored;
        } else {
            const auto moved = platform::renameNoReplace(source, entry.path);
            // Paths with the same drive letter can still lie on different volumes when one is
            // mounted in a folder, so the copy route is taken here as well.
            if (moved == platform::winerr::notSameDevice) {
                bool restored = true;
                error = copyAcross(source, entry.path, restored);
                counted = error && !restored;
            } else {
                error = winError(moved);
            }
        }
    }
    // A counted move reports success although the source could not be cleared: the entry holds the
    // full copy, and `done` without an error lets it be given back later.
    if (!error || counted) {
        entry.done = true;
        entry.error.clear();
        return entry;
    }
    // A failed move leaves no empty number or stamp folder behind; a folder that still holds
    // something stays.
    if (!entry.path.empty()) removeEmptyEntryFolders(entry.path);
    entry.done = false;
    entry.error = error;
    return entry;
}

ReserveEntry reserveEntryFor(std::string_view copy, std::string_view reserveFolder, ReserveClock::time_point now) {
    ReserveEntry entry = makeReserveEntry(copy, reserveFolder, now);
    if (entry.error) return entry;
    return moveIntoReserve(copy, std::move(entry));
}

// Clears the error before the walk, which depends on it. On failure the count of what was already
// removed is lost, and -1 becomes the largest value of the unsigned type.
std::uintmax_t removeAll(std::string_view path, std::error_code& error) {
    error.clear();
    const std::uintmax_t removed = removeEntry(std::string(path), error, 0);
    return error ? static_cast<std::uintmax_t>(-1) : removed;
}

std::error_code giveBackCheck(std::string_view entryPath, std::string_view place) {
    const std::string from(entryPath);
    const std::string to(place);
    if (platform::entryKind(to) != EntryKind::missing) return generic(static_cast<int>(std::errc::file_exists));
    const auto info = platform::fileInfo(from);
    if (!info && info.error() != platform::winerr::fileNotFound && info.error() != platform::winerr::pathNotFound)
        return winError(info.error());
    if (!info || info->kind == EntryKind::symbolicLink)
        return generic(static_cast<int>(std::errc::no_such_file_or_directory));
    // Starting from notSameDevice sends paths on different drives and a rename refused for that
    // reason through the same copy branch.
    platform::WinCode moved = platform::winerr::notSameDevice;
    if (sameVolume(from, to)) moved = platform::renameNoReplace(from, to);
    if (moved == platform::winerr::notSameDevice) {
        // A failed copy clears away its own partial result and the entry has not been touched, so
        // the give-back can be tried again.
        if (auto copied = copyWhole(from, to)) return copied;
        // The copy stands whole at its place: what the entry keeps of it is
        // removed as far as it can be, and the give-back holds.
        std::error_code ignored;
        removeAll(from, ignored);
        moved = platform::winerr::success;
    }
    if (moved != platform::winerr::success) return winError(moved);
    removeEmptyEntryFolders(from);
    return {};
}

// For <reserve>\<stamp>\3\<name> the parent is folder 3 and the next one the stamp. removeFolder
// refuses a folder with contents, so a stamp folder shared with entry 4 stays; the results are
// ignored for that reason.
void removeEmptyEntryFolders(std::string_view entryPath) {
    const std::string number = platform::parentPath(entryPath);
    if (number.empty()) return;
    if (platform::entryKind(number) == EntryKind::folder) platform::removeFolder(number);
    const std::string stamp = platform::parentPath(number);
    if (!stamp.empty() && platform::entryKind(stamp) == EntryKind::folder) platform::removeFolder(stamp);
}

}  // namespace torva::nexory

/*
 * Puts a staged plug-in file at its target by renames, so that a failed step can be undone from
 * what was moved aside. putFormerAside moves a suitable file or bundle away from the target name
 * and arms the guard; placeIncomingFile then renames the binary in, and drops the set-aside copy
 * once that has worked. If it fails or throws, the guard's destructor puts the copy back. The
 * temporary names carry the markers and stamps that the leftovers pass reads when a run is cut off
 * midway.
 */
#include "common/plugin_engine/internal/plugin_placement.h"

#include "platform/files/files.h"
#include "platform/base/win_path.h"
#include "common/plugin_engine/internal/plugin_folders.h"
#include "common/plugin_engine/internal/plugin_tree_walk.h"

namespace torva::nexory::plugins {
namespace {

std::string formatWord(const PluginFormat* format) { return format ? std::string(format->id) : std::string(); }

// A leftover that cannot be deleted now goes at the next restart (service mode).
void keepLeftover(std::string_view path, const PluginFormat* format, PlaceMode mode, platform::WinCode error,
                  const EngineSeams& seams) {
    seams.logLine("leftover kept " + formatWord(format), error);
    if (mode != PlaceMode::service) return;
    if (const auto code = platform::scheduleDeleteAtRestart(path); code != platform::winerr::success)
        seams.logLine("leftover at-restart refused " + formatWord(format), code);
}

// An incomplete listing counts as holding files, because putBackSetAside deletes the tree on a
// true answer.
bool treeHoldsOnlyFolders(std::string_view folder) {
    const auto listing = listTree(folder, 4096, 64);
    if (!listing.complete) return false;
    for (const auto& entry : listing.entries)
        if (entry.kind != platform::EntryKind::folder) return false;
    return true;
}

// The seams of the call that armed the guard; none when it was never armed.
const EngineSeams& seamsOf(const SetAsideGuard& guard) {
    static const EngineSeams none;
    return guard.seams != nullptr ? *guard.seams : none;
}

}  // namespace

// A destructor is noexcept by default, so an exception let out here would end the process.
SetAsideGuard::~SetAsideGuard() {
    try {
        if (armed()) putBackSetAside(*this);
    } catch (...) {
        // The aside stays for the leftovers pass of the next run.
    }
}

// Answers "ok" with the guard untouched when nothing was there, so the caller need not tell the
// two cases apart.
std::string putFormerAside(const PluginFormat& format, std::string_view target, PlaceMode mode,
                           SetAsideGuard& guard, const EngineSeams& seams) {
    const auto kind = platform::entryKind(target);
    if (kind == platform::EntryKind::missing) return "ok";
    if (kind == platform::EntryKind::symbolicLink || kind == platform::EntryKind::mountPoint) return "rejected foreign";
    const bool folder = kind == platform::EntryKind::folder;
    if (folder != format.isBundle() || (!folder && kind != platform::EntryKind::file)) return "rejected foreign";
    if (folder && mode == PlaceMode::service && !folderTreeIsSafe(target)) return "rejected foreign";
    const std::string aside = std::string(target) + std::string(oldMarker) + uniqueStamp();
    if (const auto code = platform::renameNoReplace(target, aside); code != platform::winerr::success)
        return failedFileResult("same-name aside refused", format, folder && mode == PlaceMode::service, code, seams);
    // Filled only after the rename worked, so the guard does not try to undo a move that did not
    // happen. It keeps pointers to format and seams, which must outlive it.
    guard.format = &format;
    guard.target = std::string(target);
    guard.aside = aside;
    guard.folder = folder;
    guard.mode = mode;
    guard.seams = &seams;
    return "ok";
}

void putBackSetAside(SetAsideGuard& guard) {
    if (!guard.armed()) return;
    // An aborted placement can leave bare folders at the target, and the rename does not replace.
    // A tree with a file in it is left alone, so the rename is then refused and logged and the
    // copy stays aside.
    if (guard.folder && platform::entryKind(guard.target) != platform::EntryKind::missing &&
        treeHoldsOnlyFolders(guard.target))
        (void)platform::removeTree(guard.target);
    const auto code = platform::renameNoReplace(guard.aside, guard.target);
    if (code == platform::winerr::success)
        seamsOf(guard).logLine("same-name put back " + formatWord(guard.format));
    else
        seamsOf(guard).logLine("same-name put back refused " + formatWord(guard.format), code);
    guard.aside.clear();
}

void dropSetAside(SetAsideGuard& guard) {
    if (!guard.armed()) return;
    if (guard.folder) {
        (void)platform::removeTree(guard.aside);
    } else {
        (void)platform::setReadOnly(guard.aside, false);
        (void)platform::deleteFile(guard.aside);
    }
    if (platform::entryKind(guard.aside) != platform::EntryKind::missing)
        keepLeftover(guard.aside, guard.format, guard.mode, platform::winerr::success, seamsOf(guard));
    guard.aside.clear();
}

std::string placeIncomingFile(std::string_view incoming, const PluginFormat& format, std::string_view place,
                              std::string_view target, const PluginIdentity& identity, PlaceMode mode,
                              SetAsideGuard& guard, const EngineSeams& seams) {
    const std::string binary = binaryPath(target, format);
    const std::string folder = platform::parentPath(binary);
    const std::string binaryName = platform::lastPart(binary);
    const std::string id(format.id);

    // Wrapped so that a return or an exception from inside still passes the shell clean-up below.
    const auto place_ = [&]() -> std::string {
        if (!ensureFolders(place, folder, mode))
            return mode == PlaceMode::service ? "rejected unprotected" : "rejected folder";
        // Stale temporaries of this binary go -- but not a foreign file format
        // target this call has just set aside under the same pattern.
        if (auto stale = platform::listFolder(folder, binaryName + ".harbelle-*")) {
            for (const auto& entry : *stale) {
                const std::string path = platform::joinPath(folder, entry.name);
                if (entry.kind == platform::EntryKind::file && !(guard.armed() && platform::pathsEqual(path, guard.aside)))
                    (void)platform::deleteFile(path);
            }
        }

        // One stamp for both names pairs them; the leftovers pass finds the partner by swapping
        // the marker.
        const std::string stamp = uniqueStamp();
        const std::string newName = binary + std::string(newMarker) + stamp;
        const std::string oldName = binary + std::string(oldMarker) + stamp;

        if (platform::moveReplacing(incoming, newName) != platform::winerr::success) return "rejected write";
        if (!grantAgentRead(newName) || (format.isBundle() && !ensureAgentCanRead(target, folder))) {
            (void)platform::deleteFile(newName);
            return "rejected write";
        }

        // False for a bundle that putFormerAside moved away whole: its target starts without a
        // binary.
        const bool hadBinary = platform::entryKind(binary) != platform::EntryKind::missing;
        if (hadBinary) {
            // Windows lets a loaded module be renamed but not deleted or overwritten, so the old
            // binary steps aside instead of being replaced. On refusal it is still in place and
            // only the new copy has to go.
            if (const auto code = seams.renamePlaced(binary, oldName); code != platform::winerr::success) {
                const std::string answer = failedFileResult("previous aside refused", format, false, code, seams);
                (void)platform::deleteFile(newName);
                return answer;
            }
        }

        if (const auto code = seams.renamePlaced(newName, binary); code != platform::winerr::success) {
            seams.logLine("place refused " + id, code);
            if (hadBinary) {
                platform::WinCode last = platform::winerr::success;
                bool back = false;
                // Five tries with a pause of 100 ms before each but the first, so at most 400 ms
                // of requested waiting.
                for (int attempt = 1; attempt <= 5 && !back; ++attempt) {
                    if (attempt > 1) seams.pause(std::chrono::milliseconds(100));
                    last = seams.renamePlaced(oldName, binary);
                    back = last == platform::winerr::success;
                }
                // The new copy is left beside the old one here: the leftovers pass deletes it once
                // the former binary is back.
                if (!back) {
                    // The next run's leftovers pass gives the former binary back.
                    seams.logLine("former binary not put back " + id, last);
                    return "rejected replace";
                }
            }
            (void)platform::deleteFile(newName);
            return "rejected replace";
        }

        // From here on the new binary is in place, so what cannot be cleared away no longer
        // changes the answer; an old file that resists deletion is only logged and, in service
        // mode, scheduled.
        dropSetAside(guard);
        if (hadBinary) {
            if (const auto code = platform::deleteFile(oldName); code != platform::winerr::success)
                keepLeftover(oldName, &format, mode, code, seams);
        }
        return "installed " + identity.productId + " " + identity.version;
    };

    std::string answer;
    try {
        answer = place_();
    } catch (...) {
        if (format.isBundle() && bundleHoldsOnlyNewFiles(target)) removeBundleShell(target);
        throw;
    }
    // This runs before the caller's guard puts a set-aside bundle back, which needs the target
    // name free.
    if (format.isBundle() && bundleHoldsOnlyNewFiles(target)) removeBundleShell(target);
    return answer;
}

}  // namespace torva::nexory::plugins

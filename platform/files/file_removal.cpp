// Deleting files, folders and whole trees; links are removed themselves and
// never followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/base/folder_entries.h"
#include "platform/base/machine_standin.h"
#include "platform/files/files.h"
#include "platform/files/host_walk.h"
#include "platform/base/win_path.h"

namespace platform {
namespace {

WinCode removeLink(int parent, const std::string& name) {
    return ::unlinkat(parent, name.c_str(), 0) != 0 ? lastWinCode() : winerr::success;
}

WinCode removeEntry(int parent, const std::string& name, const std::string& winPath, int depth, int maxDepth) {
    const auto st = detail::statEntry(parent, name);
    if (!st) return winerr::success;
    if (depth > maxDepth) return winerr::filenameTooLong;
    if (S_ISLNK(st->st_mode)) return removeLink(parent, name);
    const bool folder = S_ISDIR(st->st_mode);
    auto held = detail::openEntry(parent, name, winPath, accessDelete, folder ? shareRead : shareAll,
                                  Disposition::openExisting, folder);
    if (!held) return held.error();
    if (folder) {
        WinCode first = winerr::success;
        for (const auto& child : entryNamesOf(held->hostDescriptor())) {
            const WinCode code = removeEntry(held->hostDescriptor(), child, joinPath(winPath, child), depth + 1, maxDepth);
            if (first == winerr::success) first = code;
        }
        if (first != winerr::success) return first;
    } else if (detail::isReadOnlyMode(st->st_mode)) {
        // A tree goes whole: the read-only attribute is cleared first, as Windows tools do.
        if (::fchmod(held->hostDescriptor(), (st->st_mode | S_IWUSR) & 07777) != 0) return lastWinCode();
    }
    return detail::removeHeldEntry(held->hostDescriptor(), false);
}

// One file or one empty folder, of the kind asked for; a link goes as itself.
WinCode removeSingle(std::string_view path, bool folder) {
    auto at = detail::locate(path);
    if (!at) return at.error();
    if (at->driveRoot) return winerr::accessDenied;
    const auto st = detail::statEntry(at->parent.get(), at->name);
    if (!st) return winerr::fileNotFound;
    if (S_ISLNK(st->st_mode)) return removeLink(at->parent.get(), at->name);
    if (S_ISDIR(st->st_mode) != folder) return folder ? winerr::directory : winerr::accessDenied;
    auto held = detail::openEntry(at->parent.get(), at->name, at->winPath, accessDelete, shareAll,
                                  Disposition::openExisting, folder);
    if (!held) return held.error();
    return held->deleteHeld();
}

}  // namespace

WinCode deleteFile(std::string_view path) { return removeSingle(path, false); }

WinCode removeFolder(std::string_view path) { return removeSingle(path, true); }

WinCode removeTree(std::string_view path, int maxDepth) {
    auto at = detail::locate(path);
    if (!at) return at.error() == winerr::pathNotFound ? winerr::success : at.error();
    if (at->driveRoot) return winerr::accessDenied;
    return removeEntry(at->parent.get(), at->name, at->winPath, 0, maxDepth);
}

WinCode scheduleDeleteAtRestart(std::string_view path) {
    static std::mutex listMutex;
    if (path.empty()) return winerr::invalidParameter;
    const auto root = machineRoot();
    if (root.empty()) return winerr::pathNotFound;
    std::lock_guard lock(listMutex);
    std::error_code ignored;
    std::filesystem::create_directories(root / "files", ignored);
    std::ofstream list(root / "files" / "delete-at-restart.txt", std::ios::app | std::ios::binary);
    if (!list) return winerr::accessDenied;
    list << path << '\n';
    list.flush();
    return list ? winerr::success : winerr::writeFault;
}

}  // namespace platform

// Deleting files, folders and whole trees; links are removed themselves and
// never followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/base/folder_entries.h"
#include "platform/base/guids.h"
#include "platform/base/machine_standin.h"
#include "platform/files/files.h"
#include "platform/files/host_walk.h"
#include "platform/files/internal/share_locks.h"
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

constexpr int liftedTreesPerCall = 65536;

// A name of its own for a tree moved up out of the depth a removal keeps open.
std::string liftedName() {
    static const char digits[] = "0123456789abcdef";
    const auto guid = createGuid();
    std::uint64_t bits = guid ? (std::uint64_t{guid->data1} << 32) ^ (std::uint64_t{guid->data2} << 16) ^ guid->data3
                              : static_cast<std::uint64_t>(::getpid());
    if (guid)
        for (const auto byte : guid->data4) bits = bits * 131 + byte;
    std::string name = "~lifted-";
    for (int i = 0; i < 16; ++i) name.push_back(digits[(bits >> (4 * i)) & 15]);
    return name;
}

// One listed entry by its host name, under `parent` at `depth`; folders at
// `maxDepth` hand their sub-folders up into `top` (added to `lifted`).
WinCode removeHostEntry(int parent, const std::string& name, int depth, int maxDepth, int top,
                        std::vector<std::string>& lifted) {
    const auto st = detail::statEntry(parent, name);
    if (!st) return winerr::success;
    if (S_ISDIR(st->st_mode)) {
        detail::UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid()) return lastWinCode();
        struct ::stat opened {};
        if (::fstat(folder.get(), &opened) != 0) return lastWinCode();
        if (opened.st_dev != st->st_dev || opened.st_ino != st->st_ino) return winerr::accessDenied;  // swapped meanwhile
        WinCode first = winerr::success;
        for (const auto& child : entryNamesOf(folder.get())) {
            WinCode code = winerr::success;
            const auto inner = detail::statEntry(folder.get(), child);
            if (inner && S_ISDIR(inner->st_mode) && depth >= maxDepth) {
                const std::string up = liftedName();
                if (::renameat(folder.get(), child.c_str(), top, up.c_str()) == 0) lifted.push_back(up);
                else code = lastWinCode();
            } else {
                code = removeHostEntry(folder.get(), child, depth + 1, maxDepth, top, lifted);
            }
            if (first == winerr::success) first = code;
        }
        if (first != winerr::success) return first;
        return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT ? lastWinCode() : winerr::success;
    }
    if (S_ISREG(st->st_mode)) {
        // Never a pipe's open: only a plain file is looked at for its holders.
        detail::UniqueFd file(::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file.valid() && detail::writerDeniesDelete(file.get())) return winerr::sharingViolation;
    }
    return ::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT ? lastWinCode() : winerr::success;
}

}  // namespace

WinCode removeListedEntry(const File& folder, std::string_view name, int maxDepth) {
    const int top = folder.hostDescriptor();
    if (top < 0) return winerr::invalidHandle;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return winerr::invalidName;
    std::vector<std::string> waiting{std::string(name)};
    WinCode first = winerr::success;
    // Every tree moved up is removed in the same call; each move takes at
    // least `maxDepth` levels off what is left. A tree its owner grows as
    // fast as it goes is left, past a bound, to the next call.
    for (int trees = 0; !waiting.empty(); ++trees) {
        if (trees == liftedTreesPerCall) return first == winerr::success ? winerr::busy : first;
        const std::string next = std::move(waiting.back());
        waiting.pop_back();
        const WinCode code = removeHostEntry(top, next, 0, std::max(maxDepth, 1), top, waiting);
        if (first == winerr::success) first = code;
    }
    return first;
}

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

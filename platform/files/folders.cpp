// Creating folders and listing them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/files.h"
#include "platform/files/host_walk.h"
#include "platform/base/win_path.h"

namespace platform {

WinCode createFolder(std::string_view path) {
    auto at = detail::locate(path);
    if (!at) return at.error();
    if (at->driveRoot) return winerr::alreadyExists;
    if (::mkdirat(at->parent.get(), at->name.c_str(), 0777) != 0) return lastWinCode();
    return winerr::success;
}

WinCode createPrivateFolder(std::string_view path) {
    auto at = detail::locate(path);
    if (!at) return at.error();
    if (at->driveRoot) return winerr::alreadyExists;
    if (::mkdirat(at->parent.get(), at->name.c_str(), 0700) != 0) return lastWinCode();
    return winerr::success;
}

WinCode createFolders(std::string_view path) {
    const auto parsed = parseWinPath(path);
    if (!parsed.path) return winerr::invalidName;
    detail::UniqueFd current = detail::openDriveFolder(parsed.path->drive);
    if (!current.valid()) return winerr::pathNotFound;
    const auto& names = parsed.path->names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string name = detail::findName(current.get(), names[i]).value_or(names[i]);
        if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return lastWinCode();
        detail::UniqueFd next(::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            const auto st = detail::statEntry(current.get(), name);
            if (st && S_ISLNK(st->st_mode)) return winerr::cantAccessFile;
            if (st && !S_ISDIR(st->st_mode)) return i + 1 == names.size() ? winerr::alreadyExists : winerr::pathNotFound;
            return lastWinCode();
        }
        current = std::move(next);
    }
    return winerr::success;
}

Result<std::vector<FolderEntry>> listFolder(std::string_view path, std::string_view pattern) {
    using R = Result<std::vector<FolderEntry>>;
    auto folder = openFolder(path, 0, shareAll);
    if (!folder) return R::failure(folder.error() == winerr::fileNotFound ? winerr::pathNotFound : folder.error());
    // "*.*" means every name on Windows, with or without a dot.
    const std::string_view effective = pattern == "*.*" || pattern.empty() ? std::string_view("*") : pattern;
    const int listing = ::openat(folder->hostDescriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return R::failure(lastWinCode());
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return R::failure(lastWinCode());
    }
    std::vector<FolderEntry> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !wildcardMatch(effective, name)) continue;
        const FileInfo info = detail::infoOfEntry(::dirfd(dir), name);
        if (info.kind == EntryKind::missing) continue;  // gone meanwhile
        entries.push_back({name, info.kind, info.size, info.lastWriteTime});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return asciiLower(a.name) < asciiLower(b.name); });
    return entries;
}

}  // namespace platform

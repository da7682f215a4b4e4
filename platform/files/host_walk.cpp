#include "platform/files/host_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"

namespace platform::detail {
namespace {

// Folders on the way are held for lookups only: like Windows' traverse right,
// that needs search permission, never the right to list them.
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

FileTime fileTimeOf(const struct statx_timestamp& t) { return fileTimeFromUnix(t.tv_sec, t.tv_nsec); }

FileInfo infoFromStatx(const struct ::statx& sx, EntryKind kind) {
    FileInfo info;
    info.kind = kind;
    info.size = kind == EntryKind::file ? sx.stx_size : 0;
    info.lastWriteTime = fileTimeOf(sx.stx_mtime);
    info.lastAccessTime = fileTimeOf(sx.stx_atime);
    info.changeTime = fileTimeOf(sx.stx_ctime);
    // Hosts without birth times: the change time is the nearest stand-in.
    info.creationTime = (sx.stx_mask & STATX_BTIME) != 0 ? fileTimeOf(sx.stx_btime) : fileTimeOf(sx.stx_ctime);
    info.hardLinks = sx.stx_nlink;
    info.readOnly = isReadOnlyMode(sx.stx_mode);
    info.id.volume = (std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
    info.id.index = sx.stx_ino;
    return info;
}

constexpr const char* hiddenAttribute = "user.nexory.hidden";

// The folders above the last name in one look-up, when each is spelled as
// on the host: the kernel refuses any link on the way and never leaves the
// drive folder, as the walk does. Invalid for anything else (other
// spellings, links, missing folders, a kernel without openat2), which the
// walk then handles, with its own answers.
UniqueFd openSpelledFolders(int drive, const std::vector<std::string>& names, std::size_t count) {
    std::string relative;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) relative += '/';
        relative += names[i];
    }
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    return UniqueFd(static_cast<int>(::syscall(SYS_openat2, drive, relative.c_str(), &how, sizeof how)));
}

EntryKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::file;
    if (S_ISDIR(mode)) return EntryKind::folder;
    if (S_ISLNK(mode)) return EntryKind::symbolicLink;
    return EntryKind::other;
}

}  // namespace

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd openDriveFolder(char drive) {
    const auto root = machineRoot();
    if (root.empty()) return {};
    const auto folder = root / "drives" / std::string(1, drive);
    return UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::optional<std::string> findName(int folder, std::string_view name) {
    const std::string exact(name);
    struct ::stat st {};
    if (::fstatat(folder, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return exact;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return std::nullopt;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        if (equalsIgnoreCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::optional<struct ::stat> statEntry(int folder, const std::string& name) {
    struct ::stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return st;
}

bool isMountPointText(std::string_view text) { return text.size() >= 2 && text.ends_with("/."); }

EntryKind kindOf(const struct ::stat& st, int folder, const std::string& name) {
    const EntryKind kind = kindOfMode(st.st_mode);
    if (kind != EntryKind::symbolicLink) return kind;
    char text[PATH_MAX];
    const ssize_t n = ::readlinkat(folder, name.c_str(), text, sizeof text);
    if (n > 0 && isMountPointText(std::string_view(text, static_cast<std::size_t>(n)))) return EntryKind::mountPoint;
    return EntryKind::symbolicLink;
}

void setHiddenAttribute(int fd) { ::fsetxattr(fd, hiddenAttribute, "1", 1, 0); }

FileInfo infoFromFd(int fd) {
    struct ::statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return {};
    FileInfo info = infoFromStatx(sx, kindOfMode(sx.stx_mode));
    char value = 0;
    info.hidden = ::fgetxattr(fd, hiddenAttribute, &value, 1) == 1 && value == '1';
    return info;
}

FileInfo infoOfEntry(int folder, const std::string& name) {
    struct ::statx sx {};
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return {};
    EntryKind kind = kindOfMode(sx.stx_mode);
    if (kind == EntryKind::symbolicLink) {
        struct ::stat st {};
        st.st_mode = sx.stx_mode;
        kind = kindOf(st, folder, name);
    }
    FileInfo info = infoFromStatx(sx, kind);
    if (kind == EntryKind::file) {
        // The folder's descriptor may be for lookups only: the attribute is
        // read through its /proc name, never following the entry itself.
        const std::string through = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
        char value = 0;
        info.hidden = ::lgetxattr(through.c_str(), hiddenAttribute, &value, 1) == 1 && value == '1';
    }
    return info;
}

Result<std::string> pathOfFd(int fd) {
    struct ::stat st {};
    if (::fstat(fd, &st) != 0) return Result<std::string>::failure(lastWinCode());
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char text[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), text, sizeof text - 1);
    if (n <= 0) return Result<std::string>::failure(winerr::generalFailure);
    std::string host(text, static_cast<std::size_t>(n));
    // The host marks a descriptor whose name was removed; so does a link count of 0.
    if (st.st_nlink == 0 || host.ends_with(" (deleted)")) return Result<std::string>::failure(winerr::fileNotFound);
    auto win = fromHostPath(host);
    if (!win) return Result<std::string>::failure(winerr::cantResolveFilename);
    return *win;
}

Result<Located> locate(std::string_view winPath) {
    const auto parsed = parseWinPath(winPath);
    if (!parsed.path) return Result<Located>::failure(winerr::invalidName);
    const WinPath& path = *parsed.path;
    Located out;
    out.drive = path.drive;
    UniqueFd current = openDriveFolder(path.drive);
    if (!current.valid()) return Result<Located>::failure(winerr::pathNotFound);
    std::string spelled{path.drive, ':'};
    if (path.names.empty()) {
        const auto root = machineRoot();
        out.parent = UniqueFd(::open((root / "drives").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!out.parent.valid()) return Result<Located>::failure(winerr::pathNotFound);
        out.name = std::string(1, path.drive);
        out.winPath = spelled + "\\";
        out.driveRoot = true;
        return out;
    }
    std::size_t walked = 0;
    if (path.names.size() > 1) {
        if (UniqueFd folders = openSpelledFolders(current.get(), path.names, path.names.size() - 1); folders.valid()) {
            for (; walked + 1 < path.names.size(); ++walked) spelled += "\\" + path.names[walked];
            current = std::move(folders);
        }
    }
    for (std::size_t i = walked; i + 1 < path.names.size(); ++i) {
        const auto found = findName(current.get(), path.names[i]);
        if (!found) return Result<Located>::failure(winerr::pathNotFound);
        UniqueFd next(::openat(current.get(), found->c_str(), folderFlags));
        if (!next.valid()) {
            const int e = errno;
            if (e == ELOOP) return Result<Located>::failure(winerr::cantAccessFile);
            if (e == ENOTDIR) {
                // O_PATH | O_NOFOLLOW on a link to a folder reports ENOTDIR.
                const auto st = statEntry(current.get(), *found);
                if (st && S_ISLNK(st->st_mode)) return Result<Located>::failure(winerr::cantAccessFile);
                return Result<Located>::failure(winerr::pathNotFound);
            }
            return Result<Located>::failure(e == ENOENT ? winerr::pathNotFound : winCodeFromErrno(e));
        }
        spelled += "\\" + *found;
        current = std::move(next);
    }
    const std::string& last = path.names.back();
    out.name = findName(current.get(), last).value_or(last);
    out.winPath = spelled + "\\" + out.name;
    out.parent = std::move(current);
    return out;
}

File FileAccess::make(int fd, unsigned access, std::string path) {
    File f;
    f.fd_ = fd;
    f.access_ = access;
    f.path_ = std::move(path);
    return f;
}

}  // namespace platform::detail

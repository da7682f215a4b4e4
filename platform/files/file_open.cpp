// Opening files and folders: never through a link, with the share mode recorded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/files/files.h"
#include "platform/files/host_walk.h"
#include "platform/files/internal/share_locks.h"

namespace platform {
namespace detail {

namespace {

WinCode refuseExisting(const struct ::stat& st, bool folder) {
    if (S_ISLNK(st.st_mode)) return winerr::cantAccessFile;
    if (folder) return S_ISDIR(st.st_mode) ? winerr::success : winerr::directory;
    return S_ISREG(st.st_mode) ? winerr::success : winerr::accessDenied;
}

Result<File> openFolderEntry(int parent, const std::string& name, std::string winPath, unsigned access, unsigned share,
                             bool writersOnly) {
    UniqueFd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        const int e = errno;
        if (e == ELOOP) return Result<File>::failure(winerr::cantAccessFile);
        if (e == ENOTDIR) {
            const auto st = statEntry(parent, name);
            return Result<File>::failure(st && S_ISLNK(st->st_mode) ? winerr::cantAccessFile : winerr::directory);
        }
        return Result<File>::failure(winCodeFromErrno(e));
    }
    struct ::stat st {};
    if (::fstat(fd.get(), &st) != 0) return Result<File>::failure(lastWinCode());
    if (const WinCode code = takeShareLocks(fd.get(), st, access, share, writersOnly); code != winerr::success)
        return Result<File>::failure(code);
    return FileAccess::make(fd.release(), access, std::move(winPath));
}

// What a new file inherits of its folder's access list. In a folder where
// every user adds files and each may change only its own (sticky and
// writable by all: "pending"), the entries a file inherits are its creator's,
// the administrators' and LocalSystem's: nobody else may open it.
mode_t creationMode(int parent) {
    struct ::stat folder {};
    if (::fstat(parent, &folder) != 0) return 0600;
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0 ? 0600 : 0666;
}

}  // namespace

Result<File> openEntry(int parent, const std::string& name, std::string winPath, unsigned access, unsigned share,
                       Disposition disposition, bool folder, bool writersOnly) {
    if (folder) return openFolderEntry(parent, name, std::move(winPath), access, share, writersOnly);
    const auto existing = statEntry(parent, name);
    if (existing) {
        if (const WinCode code = refuseExisting(*existing, false); code != winerr::success)
            return Result<File>::failure(code);
        if (disposition == Disposition::createNew) return Result<File>::failure(winerr::fileExists);
        const bool writes = (access & accessWrite) != 0 || disposition == Disposition::createAlways ||
                            disposition == Disposition::truncateExisting;
        if (writes && isReadOnlyMode(existing->st_mode)) return Result<File>::failure(winerr::accessDenied);
    } else if (disposition == Disposition::openExisting || disposition == Disposition::truncateExisting) {
        return Result<File>::failure(winerr::fileNotFound);
    }
    if (disposition == Disposition::truncateExisting && (access & accessWrite) == 0)
        return Result<File>::failure(winerr::accessDenied);

    // The host descriptor is read-write whenever the host allows, so that
    // exclusive byte-range locks work for any handle; the File enforces the
    // access it was opened with. A handle that may start the program stays
    // read-only: the host starts no file held open for writing.
    const bool executes = (access & accessExecute) != 0;
    if (executes && ((access & accessWrite) != 0 || disposition == Disposition::createAlways ||
                     disposition == Disposition::truncateExisting))
        return Result<File>::failure(winerr::invalidParameter);
    int flags = (executes ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC;
    if (!existing) flags |= O_CREAT | O_EXCL;
    UniqueFd fd(::openat(parent, name.c_str(), flags, existing ? 0 : creationMode(parent)));
    if (!fd.valid() && errno == EEXIST && !existing) {
        // Made by someone else since we looked: take it as the disposition says.
        if (disposition == Disposition::createNew) return Result<File>::failure(winerr::fileExists);
        return openEntry(parent, name, std::move(winPath), access, share, disposition, false, writersOnly);
    }
    // A running program (ETXTBSY) opens read-only too, as Windows lets it be read.
    if (!fd.valid() && (errno == EACCES || errno == ETXTBSY) && existing && (access & accessWrite) == 0)
        fd = UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        const int e = errno;
        return Result<File>::failure(e == ELOOP ? winerr::cantAccessFile : winCodeFromErrno(e));
    }
    struct ::stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Result<File>::failure(winerr::accessDenied);
    if (const WinCode code = takeShareLocks(fd.get(), st, access, share, writersOnly); code != winerr::success) {
        if (!existing) ::unlinkat(parent, name.c_str(), 0);
        return Result<File>::failure(code);
    }
    // Truncation waits until the share check has passed: a held file is never cut.
    if (existing && (disposition == Disposition::createAlways || disposition == Disposition::truncateExisting)) {
        if (::ftruncate(fd.get(), 0) != 0) return Result<File>::failure(lastWinCode());
    }
    return FileAccess::make(fd.release(), access, std::move(winPath));
}

}  // namespace detail

namespace {

// The access list's verdict on an open, played by the host's permissions:
// DELETE on an entry is the right to remove it from its folder (writable
// and searchable, and under the sticky bit the entry or the folder is the
// caller's); adding files or subfolders to a folder, and deleting its
// children, need it writable and searchable (deleting, not under the
// sticky bit unless the folder is the caller's).
bool mayWriteFolder(int folder, const char* name) { return ::faccessat(folder, name, W_OK | X_OK, AT_EACCESS) == 0; }

WinCode checkRights(int parent, const std::string& name, const std::optional<struct ::stat>& entry, unsigned access,
                    bool folder) {
    if (!entry || ::geteuid() == 0) return winerr::success;
    const uid_t me = ::geteuid();
    if ((access & accessDelete) != 0) {
        struct ::stat above {};
        if (!mayWriteFolder(parent, ".") || ::fstat(parent, &above) != 0) return winerr::accessDenied;
        if ((above.st_mode & S_ISVTX) != 0 && entry->st_uid != me && above.st_uid != me) return winerr::accessDenied;
    }
    if (folder && (access & (accessWrite | accessDeleteChild)) != 0) {
        if (!mayWriteFolder(parent, name.c_str())) return winerr::accessDenied;
        if ((access & accessDeleteChild) != 0 && (entry->st_mode & S_ISVTX) != 0 && entry->st_uid != me)
            return winerr::accessDenied;
    }
    return winerr::success;
}

}  // namespace

Result<File> openFile(std::string_view path, unsigned access, unsigned share, Disposition disposition) {
    auto at = detail::locate(path);
    if (!at) return Result<File>::failure(at.error());
    if (at->driveRoot) return Result<File>::failure(winerr::accessDenied);
    const auto existing = detail::statEntry(at->parent.get(), at->name);
    if (const WinCode denied = checkRights(at->parent.get(), at->name, existing, access, false); denied != winerr::success)
        return Result<File>::failure(denied);
    return detail::openEntry(at->parent.get(), at->name, at->winPath, access, share, disposition, false);
}

Result<File> openFile(std::string_view path, unsigned access, unsigned share, Disposition disposition,
                      unsigned flags) {
    if (flags & flagDeleteOnClose) access |= accessDelete;
    auto at = detail::locate(path);
    if (!at) return Result<File>::failure(at.error());
    if (at->driveRoot) return Result<File>::failure(winerr::accessDenied);
    const bool existed = detail::statEntry(at->parent.get(), at->name).has_value();
    auto opened = detail::openEntry(at->parent.get(), at->name, at->winPath, access, share, disposition, false,
                                    (flags & flagWritersMarksOnly) != 0);
    if (!opened) return opened;
    if ((flags & flagHidden) && !existed) detail::setHiddenAttribute(opened->hostDescriptor());
    if (flags & flagDeleteOnClose) detail::FileAccess::setDeleteOnClose(*opened);
    return opened;
}

Result<File> openFolder(std::string_view path, unsigned access, unsigned share) {
    return openFolder(path, access, share, 0);
}

Result<File> openFolder(std::string_view path, unsigned access, unsigned share, unsigned flags) {
    auto at = detail::locate(path);
    if (!at) return Result<File>::failure(at.error());
    const auto st = detail::statEntry(at->parent.get(), at->name);
    if (!st) return Result<File>::failure(winerr::fileNotFound);
    if (S_ISDIR(st->st_mode)) {
        if (const WinCode denied = checkRights(at->parent.get(), at->name, st, access, true); denied != winerr::success)
            return Result<File>::failure(denied);
    }
    return detail::openEntry(at->parent.get(), at->name, at->winPath, access, share, Disposition::openExisting, true,
                             (flags & flagWritersMarksOnly) != 0);
}

}  // namespace platform

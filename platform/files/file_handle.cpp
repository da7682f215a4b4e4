// The File handle: reads and writes under its access, byte-range locks, and
// what can be done through it (final path, rename, delete).
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/files.h"
#include "platform/files/host_walk.h"
#include "platform/files/internal/share_locks.h"
#include "platform/base/win_path.h"

namespace platform {

namespace {

// The most that one host read or write call is asked to move, 1 MiB.
constexpr std::size_t chunkBytes = 1u << 20;
constexpr std::size_t writeBackFrom = 256u << 10;  // writes this large start their write-back

// Device and inode together identify a host file whatever its name, so two hard links to one file
// also compare equal.
bool sameEntry(const struct ::stat& a, const struct ::stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

File::~File() { close(); }

// The source is left without a descriptor and without its delete duty; otherwise both objects
// would close the same descriptor and remove the entry.
File::File(File&& other) noexcept
    : fd_(other.fd_), access_(other.access_), path_(std::move(other.path_)), deleteOnClose_(other.deleteOnClose_) {
    other.fd_ = -1;
    other.access_ = 0;
    other.deleteOnClose_ = false;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // The handle held so far ends first, which also deletes its entry if it was marked for
        // that.
        close();
        fd_ = other.fd_;
        access_ = other.access_;
        path_ = std::move(other.path_);
        deleteOnClose_ = other.deleteOnClose_;
        other.fd_ = -1;
        other.access_ = 0;
        other.deleteOnClose_ = false;
    }
    return *this;
}

// The entry is removed while the descriptor is still open, because removeHeldEntry finds the path
// through it. Its result is dropped, as close can't report one. A second call does nothing.
void File::close() noexcept {
    if (fd_ >= 0 && deleteOnClose_) detail::removeHeldEntry(fd_, false);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    deleteOnClose_ = false;
}

Result<std::size_t> File::read(std::span<std::uint8_t> buffer) {
    if (fd_ < 0) return Result<std::size_t>::failure(winerr::invalidHandle);
    if ((access_ & accessRead) == 0) return Result<std::size_t>::failure(winerr::accessDenied);
    // Byte-range locks are checked against the current position. A descriptor that can't seek,
    // such as a pipe, gives -1 and skips the check.
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at >= 0) {
        if (const WinCode code = detail::checkRange(fd_, static_cast<std::uint64_t>(at), buffer.size(), false); code)
            return Result<std::size_t>::failure(code);
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        // May be fewer bytes than asked for, and 0 at the end of the file; callers that need more
        // must loop.
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return Result<std::size_t>::failure(errno == EISDIR ? winerr::invalidFunction : lastWinCode());
    }
}

// Leaves the file position alone, so it can be mixed with read and write without disturbing them.
Result<std::size_t> File::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    if (fd_ < 0) return Result<std::size_t>::failure(winerr::invalidHandle);
    if ((access_ & accessRead) == 0) return Result<std::size_t>::failure(winerr::accessDenied);
    if (const WinCode code = detail::checkRange(fd_, offset, buffer.size(), false); code)
        return Result<std::size_t>::failure(code);
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return Result<std::size_t>::failure(lastWinCode());
    }
}

// Reads from offset 0 whatever the position is, through readAt, which also checks the access and
// the locks. A file of 3,000,000 bytes takes pieces of 1,048,576, 1,048,576 and 902,848, then a
// probe that returns 0.
Result<std::vector<std::uint8_t>> File::readAll(std::uint64_t maxBytes) {
    using R = Result<std::vector<std::uint8_t>>;
    if (fd_ < 0) return R::failure(winerr::invalidHandle);
    struct ::stat st {};
    if (::fstat(fd_, &st) != 0) return R::failure(lastWinCode());
    // Tested before the reserve below, so a file over the limit costs no memory.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return R::failure(winerr::fileTooLarge);
    // Read straight into the result, the file's size at most a chunk at a
    // time, then a small probe that sees its end (or what it grew by
    // meanwhile): a small file costs no large buffer, which the heap would
    // map, fill and unmap again on every read.
    const auto expected = static_cast<std::size_t>(st.st_size);
    std::vector<std::uint8_t> out;
    out.reserve(expected);
    for (;;) {
        const std::size_t at = out.size();
        if (at >= expected) {
            std::uint8_t probe[4096];
            auto n = readAt(at, probe);
            if (!n) return R::failure(n.error());
            if (*n == 0) break;
            if (at + *n > maxBytes) return R::failure(winerr::fileTooLarge);  // it grew meanwhile
            out.insert(out.end(), probe, probe + *n);
            continue;
        }
        const std::size_t piece = std::min(chunkBytes, expected - at);
        out.resize(at + piece);
        auto n = readAt(at, std::span<std::uint8_t>(out).subspan(at, piece));
        if (!n) return R::failure(n.error());
        // A short read trims the unused tail, and the next round goes on from the real end.
        out.resize(at + *n);
        if (*n == 0) break;  // it shrank meanwhile
    }
    return out;
}

WinCode File::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) return winerr::invalidHandle;
    if ((access_ & accessWrite) == 0) return winerr::accessDenied;
    // In append mode the host writes at the end of the file wherever the position is, so the lock
    // check must look there too.
    const off_t at = (::fcntl(fd_, F_GETFL) & O_APPEND) != 0 ? ::lseek(fd_, 0, SEEK_END) : ::lseek(fd_, 0, SEEK_CUR);
    if (at >= 0) {
        if (const WinCode code = detail::checkRange(fd_, static_cast<std::uint64_t>(at), bytes.size(), true); code)
            return code;
    }
    std::size_t done = 0;
    // The host may take less than it was given, so the rest is offered again. On an error the
    // parts already written stay in the file, and the caller isn't told how many.
    while (done < bytes.size()) {
        const std::size_t part = std::min(chunkBytes, bytes.size() - done);
        const ssize_t n = ::write(fd_, bytes.data() + done, part);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastWinCode();
        }
        done += static_cast<std::size_t>(n);
    }
    // Large writes are put on their way to the disk at once, as Windows'
    // lazy writer does: a flush at the end then waits for little.
    if (at >= 0 && bytes.size() >= writeBackFrom)
        ::sync_file_range(fd_, at, static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
    return winerr::success;
}

WinCode File::write(std::string_view bytes) {
    return write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

WinCode File::seek(std::uint64_t offset) {
    if (fd_ < 0) return winerr::invalidHandle;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? lastWinCode() : winerr::success;
}

namespace {
// Shared by all handles of the process, hence atomic.
std::atomic<int> syncsMade{0};
}  // namespace

int diskSyncsMade() { return syncsMade.load(); }

WinCode File::flush() {
    if (fd_ < 0) return winerr::invalidHandle;
    // Counted before the sync is tried, so failed syncs count too, but calls on a closed handle do
    // not.
    ++syncsMade;
    return ::fsync(fd_) != 0 ? lastWinCode() : winerr::success;
}

// Can also lengthen the file, the new part reading as zeros. The position does not move.
WinCode File::truncate(std::uint64_t size) {
    if (fd_ < 0) return winerr::invalidHandle;
    if ((access_ & accessWrite) == 0) return winerr::accessDenied;
    return ::ftruncate(fd_, static_cast<off_t>(size)) != 0 ? lastWinCode() : winerr::success;
}

Result<FileInfo> File::info() const {
    if (fd_ < 0) return Result<FileInfo>::failure(winerr::invalidHandle);
    FileInfo info = detail::infoFromFd(fd_);
    if (info.kind == EntryKind::missing) return Result<FileInfo>::failure(lastWinCode());
    return info;
}

Result<std::uint32_t> File::hardLinkCount() const {
    if (fd_ < 0) return Result<std::uint32_t>::failure(winerr::invalidHandle);
    struct ::stat st {};
    if (::fstat(fd_, &st) != 0) return Result<std::uint32_t>::failure(lastWinCode());
    return static_cast<std::uint32_t>(st.st_nlink);
}

Result<std::string> File::finalPath() const {
    if (fd_ < 0) return Result<std::string>::failure(winerr::invalidHandle);
    return detail::pathOfFd(fd_);
}

WinCode File::lockRange(std::uint64_t offset, std::uint64_t length, bool exclusive) {
    if (fd_ < 0) return winerr::invalidHandle;
    // Either read or write access is enough to take a lock, shared or exclusive.
    if ((access_ & (accessRead | accessWrite)) == 0) return winerr::accessDenied;
    return detail::lockRange(fd_, offset, length, exclusive);
}

WinCode File::unlockRange(std::uint64_t offset, std::uint64_t length) {
    if (fd_ < 0) return winerr::invalidHandle;
    return detail::unlockRange(fd_, offset, length);
}

namespace detail {

// Asks the host by opening the file for writing: Linux refuses that with ETXTBSY while the file is
// being executed. Nothing is written or cut. An open that fails for another reason, such as
// missing permission, answers false.
bool runsAsProgram(int parent, const std::string& name) {
    // Only a file some process could have started is looked at.
    const auto st = statEntry(parent, name);
    if (!st || !S_ISREG(st->st_mode) || (st->st_mode & 0111) == 0) return false;
    const int fd = ::openat(parent, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == ETXTBSY;
}

// Removes the name that belongs to an open descriptor. The host deletes by name, so the path is
// looked up from the descriptor, and the entry found there must still be the held one.
WinCode removeHeldEntry(int fd, bool honourReadOnly) {
    struct ::stat held {};
    if (::fstat(fd, &held) != 0) return lastWinCode();
    auto path = pathOfFd(fd);
    // No path left means the entry is already gone, which is what the caller wanted.
    if (!path) return path.error() == winerr::fileNotFound ? winerr::success : path.error();
    auto at = locate(*path);
    if (!at) return at.error();
    if (at->driveRoot) return winerr::accessDenied;
    const auto now = statEntry(at->parent.get(), at->name);
    if (!now) return winerr::success;
    // Another entry has taken the name meanwhile; it must not be deleted in place of the held one.
    if (!sameEntry(*now, held)) return winerr::accessDenied;
    if (honourReadOnly && S_ISREG(held.st_mode) && isReadOnlyMode(held.st_mode)) return winerr::accessDenied;
    if (S_ISREG(held.st_mode) && runsAsProgram(at->parent.get(), at->name)) return winerr::accessDenied;
    // Folders need AT_REMOVEDIR, and the host then removes only an empty one.
    if (::unlinkat(at->parent.get(), at->name.c_str(), S_ISDIR(held.st_mode) ? AT_REMOVEDIR : 0) != 0)
        return lastWinCode();
    return winerr::success;
}

}  // namespace detail

WinCode File::deleteHeld() {
    if (fd_ < 0) return winerr::invalidHandle;
    if ((access_ & accessDelete) == 0) return winerr::accessDenied;
    // An explicit delete respects the read-only attribute, while close and a move between volumes
    // pass false.
    return detail::removeHeldEntry(fd_, true);
}

// Checks source and target in turn, then renames in one host step. path_ changes only after
// success, so a refused rename leaves the handle as it was.
WinCode File::renameTo(std::string_view newPath, bool replace) {
    if (fd_ < 0) return winerr::invalidHandle;
    if ((access_ & accessDelete) == 0) return winerr::accessDenied;
    struct ::stat held {};
    if (::fstat(fd_, &held) != 0) return lastWinCode();
    auto current = detail::pathOfFd(fd_);
    if (!current) return current.error();
    auto from = detail::locate(*current);
    if (!from) return from.error();
    auto to = detail::locate(newPath);
    if (!to) return to.error();
    if (from->driveRoot || to->driveRoot) return winerr::accessDenied;
    if (from->drive != to->drive) return winerr::notSameDevice;
    const auto source = detail::statEntry(from->parent.get(), from->name);
    // The rename goes by name, so the name must still lead to the entry this handle holds.
    if (!source || !sameEntry(*source, held)) return winerr::accessDenied;

    std::string targetName = to->name;
    File targetHold;  // keeps a replaced target from being taken meanwhile
    if (const auto target = detail::statEntry(to->parent.get(), to->name)) {
        if (sameEntry(*target, held)) {
            // Same entry under another spelling: a change of case only.
            targetName = lastPart(newPath);
            to->winPath = joinPath(parentPath(to->winPath), targetName);
        } else {
            if (!replace) return winerr::alreadyExists;
            // A folder neither replaces anything nor is replaced, even when replace is set.
            if (S_ISDIR(target->st_mode) || S_ISDIR(held.st_mode)) return winerr::accessDenied;
            if (S_ISREG(target->st_mode)) {
                if (detail::isReadOnlyMode(target->st_mode)) return winerr::accessDenied;
                if (detail::runsAsProgram(to->parent.get(), to->name)) return winerr::accessDenied;
                // Opening with delete access brings in the share modes of other opens: one that
                // doesn't share delete makes this fail and stops the rename.
                auto hold = detail::openEntry(to->parent.get(), to->name, to->winPath, accessDelete, shareAll,
                                              Disposition::openExisting, false);
                if (!hold) return hold.error();
                targetHold = std::move(*hold);
            }
        }
    }
    if (S_ISDIR(held.st_mode) && detail::folderHoldsUndeletableFile(fd_)) return winerr::accessDenied;
    // The check above can be outrun by another process. With RENAME_NOREPLACE the host itself
    // refuses a target that appeared meanwhile.
    const unsigned flags = replace ? 0u : RENAME_NOREPLACE;
    if (::renameat2(from->parent.get(), from->name.c_str(), to->parent.get(), targetName.c_str(), flags) != 0) {
        const int e = errno;
        if (e == EEXIST || e == ENOTEMPTY) return winerr::alreadyExists;
        // One drive letter can span several host file systems. move in file_moves.cpp answers this
        // code by copying a file instead.
        if (e == EXDEV) return winerr::notSameDevice;
        return winCodeFromErrno(e);
    }
    path_ = to->winPath;
    return winerr::success;
}

}  // namespace platform

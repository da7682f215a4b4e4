#include "platform/files/internal/share_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/files/files.h"
#include "platform/files/host_walk.h"
#include "platform/base/machine_standin.h"

namespace platform::detail {
namespace {

constexpr std::int64_t guardBytes = 4096;

struct ::flock lockOf(short type, std::int64_t start, std::int64_t length) {
    struct ::flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = length;
    return l;
}

// True when another open description holds a lock that conflicts with a
// lock of `type` on the range.
bool othersHold(int fd, short type, std::int64_t start, std::int64_t length) {
    auto l = lockOf(type, start, length);
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return false;
    return l.l_type != F_UNLCK;
}

// The machine's guard file, held exclusively on one byte while an open checks
// and records its share mode.
class Guard {
public:
    explicit Guard(const struct ::stat& st) {
        const auto folder = facilityFolder("files");
        if (folder.empty()) return;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        fd_ = UniqueFd(::open((folder / "share-guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!fd_.valid()) return;
        const auto key = (static_cast<std::uint64_t>(st.st_dev) * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(st.st_ino);
        byte_ = static_cast<std::int64_t>(key % guardBytes);
        auto l = lockOf(F_WRLCK, byte_, 1);
        while (::fcntl(fd_.get(), F_OFD_SETLKW, &l) != 0 && errno == EINTR) {
        }
    }
    ~Guard() {
        if (!fd_.valid()) return;
        auto l = lockOf(F_UNLCK, byte_, 1);
        ::fcntl(fd_.get(), F_OFD_SETLK, &l);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    UniqueFd fd_;
    std::int64_t byte_ = 0;
};

constexpr unsigned kinds[3] = {accessRead, accessWrite, accessDelete};  // same bits as shareRead/Write/Delete

}  // namespace

WinCode takeShareLocks(int fd, const struct ::stat& st, unsigned access, unsigned share) {
    if (access & accessExecute) access |= accessRead;  // FILE_SHARE_READ covers execute
    access &= accessRead | accessWrite | accessDelete;
    if (access == 0) return winerr::success;
    Guard guard(st);
    for (int k = 0; k < 3; ++k) {
        const bool wants = (access & kinds[k]) != 0;
        const bool denies = (share & kinds[k]) == 0;
        if (wants && othersHold(fd, F_WRLCK, shareDeniedOffset + k, 1)) return winerr::sharingViolation;
        if (denies && othersHold(fd, F_WRLCK, accessHeldOffset + k, 1)) return winerr::sharingViolation;
    }
    for (int k = 0; k < 3; ++k) {
        const bool wants = (access & kinds[k]) != 0;
        const bool denies = (share & kinds[k]) == 0;
        if (wants) {
            auto l = lockOf(F_RDLCK, accessHeldOffset + k, 1);
            if (::fcntl(fd, F_OFD_SETLK, &l) != 0) return lastWinCode();
        }
        if (denies) {
            auto l = lockOf(F_RDLCK, shareDeniedOffset + k, 1);
            if (::fcntl(fd, F_OFD_SETLK, &l) != 0) return lastWinCode();
        }
    }
    return winerr::success;
}

namespace {
bool rangeFits(std::uint64_t offset, std::uint64_t length) {
    const auto base = static_cast<std::uint64_t>(shareMarkerBase);
    return length > 0 && offset < base && length <= base - offset;
}
}  // namespace

namespace {

constexpr int heldWalkDepth = 12;

bool heldBelow(int folder, int depth, std::size_t& budget) {
    if (depth > heldWalkDepth) return false;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return false;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return false;
    }
    bool held = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (budget == 0) break;
        --budget;
        struct ::stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            UniqueFd sub(::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            held = sub.valid() && heldBelow(sub.get(), depth + 1, budget);
        } else if (S_ISREG(st.st_mode)) {
            UniqueFd file(::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            held = file.valid() && othersHold(file.get(), F_WRLCK, shareDeniedOffset + 2, 1);
        }
        if (held) break;
    }
    ::closedir(dir);
    return held;
}

}  // namespace

bool folderHoldsUndeletableFile(int folderFd) {
    std::size_t budget = 4096;
    return heldBelow(folderFd, 0, budget);
}

WinCode checkRange(int fd, std::uint64_t offset, std::uint64_t length, bool writing) {
    if (length == 0) return winerr::success;
    if (!rangeFits(offset, length)) length = static_cast<std::uint64_t>(shareMarkerBase) - std::min<std::uint64_t>(offset, shareMarkerBase);
    if (length == 0) return winerr::success;
    // A reader meets exclusive locks only; a writer meets every lock.
    const short probe = writing ? F_WRLCK : F_RDLCK;
    return othersHold(fd, probe, static_cast<std::int64_t>(offset), static_cast<std::int64_t>(length))
               ? winerr::lockViolation
               : winerr::success;
}

WinCode lockRange(int fd, std::uint64_t offset, std::uint64_t length, bool exclusive) {
    if (!rangeFits(offset, length)) return winerr::invalidParameter;
    auto l = lockOf(exclusive ? F_WRLCK : F_RDLCK, static_cast<std::int64_t>(offset), static_cast<std::int64_t>(length));
    if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return winerr::success;
    if (errno == EAGAIN || errno == EACCES) return winerr::lockViolation;
    return errno == EBADF ? winerr::accessDenied : lastWinCode();
}

WinCode unlockRange(int fd, std::uint64_t offset, std::uint64_t length) {
    if (!rangeFits(offset, length)) return winerr::invalidParameter;
    auto l = lockOf(F_UNLCK, static_cast<std::int64_t>(offset), static_cast<std::int64_t>(length));
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0 ? winerr::success : lastWinCode();
}

}  // namespace platform::detail

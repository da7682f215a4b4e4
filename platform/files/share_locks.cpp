#include "platform/files/internal/share_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "platform/files/files.h"
#include "platform/files/host_walk.h"

namespace platform::detail {
namespace {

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

constexpr unsigned kinds[3] = {accessRead, accessWrite, accessDelete};  // same bits as shareRead/Write/Delete

// Whether an existing open of the file refuses this one: it denies an access
// this open wants, or holds an access this open does not share.
bool refused(int fd, unsigned access, unsigned share) {
    for (int k = 0; k < 3; ++k) {
        const bool wants = (access & kinds[k]) != 0;
        const bool denies = (share & kinds[k]) == 0;
        if (wants && othersHold(fd, F_WRLCK, shareDeniedOffset + k, 1)) return true;
        if (denies && othersHold(fd, F_WRLCK, accessHeldOffset + k, 1)) return true;
    }
    return false;
}

// Takes (or, with F_UNLCK, gives back) the marker bytes of this open.
WinCode markOpen(int fd, unsigned access, unsigned share, short type) {
    for (int k = 0; k < 3; ++k) {
        if (access & kinds[k]) {
            auto l = lockOf(type, accessHeldOffset + k, 1);
            if (::fcntl(fd, F_OFD_SETLK, &l) != 0) return lastWinCode();
        }
        if ((share & kinds[k]) == 0) {
            auto l = lockOf(type, shareDeniedOffset + k, 1);
            if (::fcntl(fd, F_OFD_SETLK, &l) != 0) return lastWinCode();
        }
    }
    return winerr::success;
}

// Two opens that race both mark first and look second, so at least one of
// them sees the other; when both do, both step back and try again a little
// later, each after its own random pause.
constexpr int raceAttempts = 5;

void pauseAfterRace() {
    thread_local std::minstd_rand random(static_cast<unsigned>(::getpid()) ^
                                         static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    std::this_thread::sleep_for(std::chrono::microseconds(50 + random() % 500));
}

}  // namespace

WinCode takeShareLocks(int fd, const struct ::stat& /*st*/, unsigned access, unsigned share) {
    if (access & accessExecute) access |= accessRead;  // FILE_SHARE_READ covers execute
    access &= accessRead | accessWrite | accessDelete;
    if (access == 0) return winerr::success;
    // No lock of the machine serialises the opens: every account's open would
    // have to take it, so any account could hold it and freeze the others.
    for (int attempt = 1;; ++attempt) {
        if (refused(fd, access, share)) return winerr::sharingViolation;
        if (const WinCode code = markOpen(fd, access, share, F_RDLCK); code != winerr::success) return code;
        if (!refused(fd, access, share)) return winerr::success;
        markOpen(fd, access, share, F_UNLCK);
        if (attempt == raceAttempts) return winerr::sharingViolation;
        pauseAfterRace();
    }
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

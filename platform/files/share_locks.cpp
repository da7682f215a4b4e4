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
#include <utility>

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

// The same for a marker region: an exclusive probe meets every mark, a
// shared one only the exclusive marks of writable descriptors.
bool othersHold(int fd, short type, int region) { return othersHold(fd, type, markerRegion(region), markerSpan); }

constexpr unsigned kinds[3] = {accessRead, accessWrite, accessDelete};  // same bits as shareRead/Write/Delete

// Whether an existing open of the file refuses this one: it denies an access
// this open wants, or holds an access this open does not share.
// A reader's "not shared read" mark never refuses reading: whoever may read
// an installed file (every account may read the programs and the plug-ins)
// could otherwise keep it unreadable to all the others. It still refuses
// writing and deleting, as a host holding a plug-in does.
bool refused(int fd, unsigned access, unsigned share, bool writersOnly) {
    const short probe = writersOnly ? F_RDLCK : F_WRLCK;
    for (int k = 0; k < 3; ++k) {
        const bool wants = (access & kinds[k]) != 0;
        const bool denies = (share & kinds[k]) == 0;
        if (wants && othersHold(fd, kinds[k] == accessRead ? F_RDLCK : probe, shareDeniedRegion + k)) return true;
        if (denies && othersHold(fd, probe, accessHeldRegion + k)) return true;
    }
    return false;
}

bool writable(int fd) {
    const int mode = ::fcntl(fd, F_GETFL);
    return mode >= 0 && (mode & O_ACCMODE) != O_RDONLY;
}

std::int64_t drawnSlot() {
    thread_local std::mt19937_64 random(std::random_device{}());
    return 1 + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(markerSpan - 1));
}

// One mark in a region: an exclusive byte of its own for a writable
// descriptor (another draw when that byte is taken; the shared form when
// every draw is, so that nobody's locks can stop the open), else the shared
// first byte.
WinCode markRegion(int fd, int region, bool exclusive) {
    if (exclusive) {
        for (int draw = 0; draw < 8; ++draw) {
            auto l = lockOf(F_WRLCK, markerRegion(region) + drawnSlot(), 1);
            if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return winerr::success;
            if (errno != EAGAIN && errno != EACCES) return lastWinCode();
        }
    }
    auto l = lockOf(F_RDLCK, markerRegion(region), 1);
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0 ? winerr::success : lastWinCode();
}

void unmarkRegion(int fd, int region) {
    auto l = lockOf(F_UNLCK, markerRegion(region), markerSpan);
    (void)::fcntl(fd, F_OFD_SETLK, &l);
}

// Takes the marker locks of this open, or with `take` false gives them back.
WinCode markOpen(int fd, unsigned access, unsigned share, bool take) {
    const bool exclusive = writable(fd);
    for (int k = 0; k < 3; ++k) {
        for (const auto& [region, marked] : {std::pair{accessHeldRegion + k, (access & kinds[k]) != 0},
                                             std::pair{shareDeniedRegion + k, (share & kinds[k]) == 0}}) {
            if (!marked) continue;
            if (!take) {
                unmarkRegion(fd, region);
            } else if (const WinCode code = markRegion(fd, region, exclusive); code != winerr::success) {
                return code;
            }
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

WinCode takeShareLocks(int fd, const struct ::stat& /*st*/, unsigned access, unsigned share, bool writersOnly) {
    if (access & accessExecute) access |= accessRead;  // FILE_SHARE_READ covers execute
    access &= accessRead | accessWrite | accessDelete;
    if (access == 0) return winerr::success;
    // No lock of the machine serialises the opens: every account's open would
    // have to take it, so any account could hold it and freeze the others.
    for (int attempt = 1;; ++attempt) {
        if (refused(fd, access, share, writersOnly)) return winerr::sharingViolation;
        if (const WinCode code = markOpen(fd, access, share, true); code != winerr::success) {
            markOpen(fd, access, share, false);
            return code;
        }
        if (!refused(fd, access, share, writersOnly)) return winerr::success;
        markOpen(fd, access, share, false);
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
            held = file.valid() && othersHold(file.get(), F_WRLCK, shareDeniedRegion + 2);
        }
        if (held) break;
    }
    ::closedir(dir);
    return held;
}

}  // namespace

bool writerDeniesDelete(int fd) { return othersHold(fd, F_RDLCK, shareDeniedRegion + 2); }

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

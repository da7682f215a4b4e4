// What a path names, file times, the read-only attribute and free space.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/files/files.h"
#include "platform/files/drive_space_standin.h"
#include "platform/files/host_walk.h"
#include "platform/base/win_path.h"

namespace platform {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t epochDifference = 11644473600;
// A tick is 100 nanoseconds.
constexpr std::int64_t ticksPerSecond = 10000000;

}  // namespace

// Brings the nanoseconds into 0 to 999,999,999 first, so negative parts work. For (0, -100) this
// gives second -1 and 999,999,900 ns, which is 116444735999999999, one tick before 1970.
FileTime fileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) noexcept {
    seconds += nanoseconds / 1000000000;
    nanoseconds %= 1000000000;
    if (nanoseconds < 0) {
        nanoseconds += 1000000000;
        --seconds;
    }
    // Times before 1601 can't be expressed in an unsigned count from 1601, so they become 0.
    if (seconds < -epochDifference) return 0;
    return static_cast<FileTime>(seconds + epochDifference) * ticksPerSecond + static_cast<FileTime>(nanoseconds / 100);
}

// Drops the part below a second; setLastWriteTime adds it back from the remainder. A value of 0
// gives -11644473600.
std::int64_t unixFromFileTime(FileTime t) noexcept {
    return static_cast<std::int64_t>(t / ticksPerSecond) - epochDifference;
}

FileTime fileTimeNow() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return fileTimeFromUnix(now.tv_sec, now.tv_nsec);
}

EntryKind entryKind(std::string_view path) {
    auto at = detail::locate(path);
    // Any failure to reach the entry, a bad path included, reads as missing. fileInfo is the one
    // that passes the reason on.
    if (!at) return EntryKind::missing;
    const auto st = detail::statEntry(at->parent.get(), at->name);
    if (!st) return EntryKind::missing;
    return detail::kindOf(*st, at->parent.get(), at->name);
}

Result<FileInfo> fileInfo(std::string_view path) {
    auto at = detail::locate(path);
    if (!at) return Result<FileInfo>::failure(at.error());
    FileInfo info = detail::infoOfEntry(at->parent.get(), at->name);
    if (info.kind == EntryKind::missing) return Result<FileInfo>::failure(winerr::fileNotFound);
    return info;
}

bool fileExists(std::string_view path) { return entryKind(path) == EntryKind::file; }
bool folderExists(std::string_view path) { return entryKind(path) == EntryKind::folder; }

WinCode setReadOnly(std::string_view path, bool readOnly) {
    auto at = detail::locate(path);
    if (!at) return at.error();
    // O_NOFOLLOW: the attribute of a link is never set on its target.
    detail::UniqueFd fd(::openat(at->parent.get(), at->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // ELOOP is how the host reports that O_NOFOLLOW met a link.
    if (!fd.valid()) return errno == ELOOP ? winerr::cantAccessFile : lastWinCode();
    struct ::stat st {};
    if (::fstat(fd.get(), &st) != 0) return lastWinCode();
    // Setting clears write permission for everyone, clearing gives it back to the owner only: 0664
    // becomes 0444, and then 0644.
    const mode_t mode = readOnly ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    return ::fchmod(fd.get(), mode & 07777) != 0 ? lastWinCode() : winerr::success;
}

WinCode setLastWriteTime(std::string_view path, FileTime time) {
    auto at = detail::locate(path);
    if (!at) return at.error();
    if (!detail::statEntry(at->parent.get(), at->name)) return winerr::fileNotFound;
    // The ticks within the second, turned into nanoseconds below: 5 ticks are 500 ns.
    const std::int64_t ticks = static_cast<std::int64_t>(time % ticksPerSecond);
    timespec times[2]{};
    // The access time keeps its value.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(unixFromFileTime(time));
    times[1].tv_nsec = static_cast<long>(ticks * 100);
    // A link gets the time itself, not its target.
    return ::utimensat(at->parent.get(), at->name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0 ? lastWinCode()
                                                                                          : winerr::success;
}

Result<std::uint64_t> freeSpace(std::string_view path) {
    const auto parsed = parseWinPath(path);
    if (!parsed.path) return Result<std::uint64_t>::failure(winerr::invalidName);
    const auto drive = detail::openDriveFolder(parsed.path->drive);
    if (!drive.valid()) return Result<std::uint64_t>::failure(winerr::pathNotFound);
    struct ::statvfs vs {};
    if (::fstatvfs(drive.get(), &vs) != 0) return Result<std::uint64_t>::failure(lastWinCode());
    // The recorded figure counts only after the drive was opened and asked, so a missing drive
    // still fails even if it has a record.
    if (const auto recorded = recordedFreeSpace(parsed.path->drive)) return *recorded;
    return static_cast<std::uint64_t>(vs.f_bavail) * vs.f_frsize;
}

Result<DiskSpace> diskSpace(std::string_view path) {
    const auto parsed = parseWinPath(path);
    if (!parsed.path) return Result<DiskSpace>::failure(winerr::invalidName);
    const auto drive = detail::openDriveFolder(parsed.path->drive);
    if (!drive.valid()) return Result<DiskSpace>::failure(winerr::pathNotFound);
    struct ::statvfs vs {};
    if (::fstatvfs(drive.get(), &vs) != 0) return Result<DiskSpace>::failure(lastWinCode());
    DiskSpace space;
    // f_bavail leaves out blocks the host reserves for privileged users; f_bfree below includes
    // them. Both count in units of f_frsize.
    space.freeToCaller = static_cast<std::uint64_t>(vs.f_bavail) * vs.f_frsize;
    space.total = static_cast<std::uint64_t>(vs.f_blocks) * vs.f_frsize;
    space.totalFree = static_cast<std::uint64_t>(vs.f_bfree) * vs.f_frsize;
    if (const auto recorded = recordedFreeSpace(parsed.path->drive)) {
        space.freeToCaller = space.totalFree = *recorded;
        // Raised where needed, so free space never exceeds the total: with 100 GB on the host and
        // 500 GB recorded, the total becomes 500 GB.
        space.total = std::max(space.total, *recorded);
    }
    return space;
}

// Answers the path as it was given, once something is found there.
Result<std::string> shortPathName(std::string_view path) {
    if (entryKind(path) == EntryKind::missing) return Result<std::string>::failure(winerr::fileNotFound);
    return std::string(path);
}

}  // namespace platform

/*
 * Makes the nested folders of an account's profile, walking down from the drive by open
 * descriptors rather than whole paths. prepareServiceProfile runs that walk once for each folder,
 * from the drive anew, and stops at the first failure; folders made before it stay. A second run
 * with the same owner changes nothing in finished folders, since what exists is accepted and then
 * checked like what is new.
 */
#include "platform/services/broker/service_profiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/base/machine.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

struct Fd {
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    void swap(Fd& other) noexcept { std::swap(fd, other.fd); }
};

// Must run straight after the failed openat: errno is saved first, as fstatat may overwrite it.
// Looking at the name itself tells a link from a file; otherwise the saved error is what counts.
WinCode failedStep(int parent, const std::string& name) {
    const int openError = errno;
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return winerr::cantAccessFile;
        if (!S_ISDIR(st.st_mode)) return winerr::directory;
    }
    return winCodeFromErrno(openError);
}

// The names from the drive folder down to `winPath`, in the spelling the
// host holds where they exist.
std::optional<std::vector<std::string>> namesBelowDrive(const std::string& winPath, fs::path& driveFolder) {
    const auto parsed = parseWinPath(winPath);
    if (!parsed.path) return std::nullopt;
    const auto drive = toHostPath(std::string(1, parsed.path->drive) + ":\\");
    const auto folder = toHostPath(winPath);
    if (!drive || !folder) return std::nullopt;
    driveFolder = *drive;
    std::vector<std::string> names;
    // Works on the path text alone: from /m/c to /m/c/Users/x gives Users and x, and the drive
    // itself gives an empty list.
    for (const auto& name : folder->lexically_relative(*drive))
        if (!name.empty() && name != ".") names.push_back(name.string());
    return names;
}

// Walks from the drive down to `winPath`, making what is missing; the
// folders from index `privateFrom` on are the account's.
WinCode prepareFolder(const std::string& winPath, std::size_t privateFrom, std::optional<PosixUid> owner) {
    fs::path driveFolder;
    const auto names = namesBelowDrive(winPath, driveFolder);
    if (!names) return winerr::pathNotFound;
    Fd current(::open(driveFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.fd < 0) return lastWinCode();
    struct stat st {};
    if (::fstat(current.fd, &st) != 0) return lastWinCode();
    const dev_t volume = st.st_dev;
    for (std::size_t i = 0; i < names->size(); ++i) {
        const std::string& name = (*names)[i];
        const bool accountsOwn = i >= privateFrom;
        // EEXIST is accepted because the open and the checks below judge an existing entry just as
        // a new one.
        if (::mkdirat(current.fd, name.c_str(), accountsOwn ? 0700 : 0755) != 0 && errno != EEXIST)
            return lastWinCode();
        Fd next(::openat(current.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0) return failedStep(current.fd, name);
        if (::fstat(next.fd, &st) != 0) return lastWinCode();
        if (st.st_dev != volume) return winerr::cantAccessFile;  // a mount point standing in for a folder
        if (accountsOwn) {
            if (owner && (st.st_uid != *owner || st.st_gid != *owner) && ::fchown(next.fd, *owner, *owner) != 0)
                return lastWinCode();
            if ((st.st_mode & 07777) != 0700 && ::fchmod(next.fd, 0700) != 0) return lastWinCode();
        }
        // `next` now holds the parent and closes it at the end of this pass, so the number of open
        // descriptors does not grow with depth.
        current.swap(next);
    }
    return winerr::success;
}

std::size_t depthOf(const std::string& winPath) {
    fs::path driveFolder;
    const auto names = namesBelowDrive(winPath, driveFolder);
    return names ? names->size() : 0;
}

}  // namespace

WinCode prepareServiceProfile(const std::string& accountName, std::optional<PosixUid> owner) {
    const std::string profile = profileFolder(accountName);
    const std::size_t profileDepth = depthOf(profile);
    // Also guards the subtraction below: 0 - 1 would wrap to a huge index and make no folder
    // private. With a profile two names deep the index is 1, so name 0 stays shared and the deeper
    // ones become private.
    if (profileDepth == 0) return winerr::pathNotFound;
    for (const std::string& folder : {profile, profile + "\\AppData", localAppDataFolder(accountName),
                                      roamingAppDataFolder(accountName)})
        if (const WinCode code = prepareFolder(folder, profileDepth - 1, owner); code != winerr::success) return code;
    return winerr::success;
}

}  // namespace platform


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/security/access_lists.h"
#include "platform/security/security_standin.h"

namespace platform {
namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Why a name could not be opened as a folder: a link in the way, or
// something that is no folder.
WinCode codeOfFailedStep(int folderFd, const char* name) {
    const int openError = errno;
    struct stat st {};
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return winerr::cantAccessFile;
        if (!S_ISDIR(st.st_mode)) return winerr::directory;
    }
    return winCodeFromErrno(openError);
}

}  // namespace

uid_t hostUserOfAccount(std::string_view /*accountName*/) { return ::geteuid(); }

WinCode protectFolderForAccount(std::string_view winPath, std::string_view accountName) {
    const auto parsed = parseWinPath(winPath);
    if (!parsed.path) return winerr::invalidName;
    const auto driveHost = toHostPath(std::string(1, parsed.path->drive) + ":\\");
    const auto folderHost = toHostPath(winPath);
    if (!driveHost || !folderHost) return winerr::pathNotFound;

    Fd current{::open(driveHost->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (current.fd < 0) return lastWinCode();
    struct stat st {};
    if (::fstat(current.fd, &st) != 0) return lastWinCode();
    const dev_t volume = st.st_dev;
    // Walk down name by name: no link is ever followed, and a change of
    // device below the drive is a mount point standing in for a folder.
    for (const auto& name : folderHost->lexically_relative(*driveHost)) {
        if (name.empty() || name == ".") continue;
        Fd next{::openat(current.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
        if (next.fd < 0) return codeOfFailedStep(current.fd, name.c_str());
        if (::fstat(next.fd, &st) != 0) return lastWinCode();
        if (st.st_dev != volume) return winerr::cantAccessFile;
        std::swap(current.fd, next.fd);
    }
    const uid_t owner = ::geteuid() == 0 ? hostUserOfAccount(accountName) : ::geteuid();
    if (st.st_uid != owner && ::fchown(current.fd, owner, static_cast<gid_t>(-1)) != 0) return lastWinCode();
    if ((st.st_mode & 07777) != 0700 && ::fchmod(current.fd, 0700) != 0) return lastWinCode();
    return winerr::success;
}

}  // namespace platform

#include "platform/security/profile_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/base/machine.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/security/security_standin.h"

namespace fs = std::filesystem;

namespace platform {

HeldFolder::~HeldFolder() {
    if (fd_ >= 0) ::close(fd_);
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

std::string HeldFolder::path() const { return fd_ < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd_); }

namespace {

// Why a name could not be opened as a folder: a link in the way, or
// something that is no folder.
WinCode failedStep(int parent, const std::string& name) {
    const int openError = errno;
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return winerr::cantAccessFile;
        if (!S_ISDIR(st.st_mode)) return winerr::directory;
    }
    return openError == ENOENT ? winerr::pathNotFound : winCodeFromErrno(openError);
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
    for (const auto& name : folder->lexically_relative(*drive))
        if (!name.empty() && name != ".") names.push_back(name.string());
    return names;
}

enum class Walk { open, create, prepare };

Result<HeldFolder> walk(const Account& account, std::span<const std::string_view> below, Walk how) {
    using R = Result<HeldFolder>;
    const auto owner = posixUidOf(account);
    if (!owner) return R::failure(winerr::accessDenied);
    fs::path driveFolder;
    auto names = namesBelowDrive(profileFolder(account.fullName()), driveFolder);
    if (!names || names->empty()) return R::failure(winerr::pathNotFound);
    const std::size_t profileAt = names->size() - 1;
    for (const auto name : below) {
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos)
            return R::failure(winerr::invalidName);
        names->emplace_back(name);
    }
    const bool administrator = ::geteuid() == 0;
    const bool mayMake = how != Walk::open && (administrator || ::geteuid() == *owner);
    HeldFolder current(::open(driveFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.isOpen()) return R::failure(lastWinCode());
    struct stat st {};
    if (::fstat(current.fd(), &st) != 0) return R::failure(lastWinCode());
    const dev_t volume = st.st_dev;
    for (std::size_t i = 0; i < names->size(); ++i) {
        const std::string& name = (*names)[i];
        const bool accountsOwn = i >= profileAt;
        bool made = false;
        if (mayMake) {
            made = ::mkdirat(current.fd(), name.c_str(), accountsOwn ? 0700 : 0755) == 0;
            if (!made && errno != EEXIST && errno != EACCES) return R::failure(lastWinCode());
        }
        HeldFolder next(::openat(current.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isOpen()) return R::failure(failedStep(current.fd(), name));
        if (::fstat(next.fd(), &st) != 0) return R::failure(lastWinCode());
        if (st.st_dev != volume) return R::failure(winerr::cantAccessFile);  // a mount point standing in for a folder
        if (accountsOwn) {
            // The administrator gives the account what it makes for it, and
            // the logon gives it its profile whoever made the folders.
            if (administrator && (made || how == Walk::prepare) && (st.st_uid != *owner || st.st_gid != *owner)) {
                if (::fchown(next.fd(), *owner, *owner) != 0) return R::failure(lastWinCode());
                st.st_uid = *owner;
            }
            if (how == Walk::prepare && (st.st_mode & 07777) != 0700) {
                if (::fchmod(next.fd(), 0700) != 0) return R::failure(lastWinCode());
                st.st_mode = (st.st_mode & ~07777) | 0700;
            }
            if ((st.st_uid != *owner && st.st_uid != 0) || (st.st_mode & 022) != 0)
                return R::failure(winerr::accessDenied);
        }
        current = std::move(next);
    }
    return current;
}

}  // namespace

WinCode prepareProfile(const Account& account) {
    for (const auto& below : {std::vector<std::string_view>{}, {"AppData"}, {"AppData", "Local"}, {"AppData", "Roaming"}}) {
        auto folder = walk(account, below, Walk::prepare);
        if (!folder) return folder.error();
    }
    return winerr::success;
}

Result<HeldFolder> openProfileFolder(const Account& account, std::span<const std::string_view> below, bool create) {
    return walk(account, below, create ? Walk::create : Walk::open);
}

}  // namespace platform

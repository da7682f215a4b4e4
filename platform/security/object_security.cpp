
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/files/host_walk.h"
#include "platform/base/machine_standin.h"
#include "platform/security/access_lists.h"
#include "platform/security/file_security.h"

namespace platform {
namespace {

bool isTrustedOwner(uid_t owner) {
    const uid_t self = ::geteuid();
    return owner == 0 || (self != 0 && owner == self);
}

}  // namespace

Result<ObjectSecurity> objectSecurity(std::string_view path) {
    auto located = detail::locate(path);
    if (!located) return Result<ObjectSecurity>::failure(located.error());
    const auto st = detail::statEntry(located->parent.get(), located->name);
    if (!st) return Result<ObjectSecurity>::failure(winerr::fileNotFound);
    const EntryKind kind = detail::kindOf(*st, located->parent.get(), located->name);
    if (kind == EntryKind::symbolicLink || kind == EntryKind::mountPoint)
        return Result<ObjectSecurity>::failure(winerr::cantAccessFile);
    ObjectSecurity security;
    security.ownerTrusted = isTrustedOwner(st->st_uid);
    security.othersMayWrite = (st->st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const mode_t readBits = S_ISDIR(st->st_mode) ? (S_IROTH | S_IXOTH) : S_IROTH;
    security.everyoneMayRead = (st->st_mode & readBits) == readBits;
    return security;
}

WinCode allowReadByEveryone(std::string_view path) {
    auto located = detail::locate(path);
    if (!located) return located.error();
    const auto st = detail::statEntry(located->parent.get(), located->name);
    if (!st) return winerr::fileNotFound;
    const EntryKind kind = detail::kindOf(*st, located->parent.get(), located->name);
    if (kind != EntryKind::file && kind != EntryKind::folder) return winerr::cantAccessFile;
    mode_t mode = st->st_mode & 07777 & ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
    mode |= kind == EntryKind::folder ? (S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH) : (S_IRGRP | S_IROTH);
    // fchmodat refuses AT_SYMLINK_NOFOLLOW on Linux; the entry was just seen
    // not to be a link, and its parent is held open.
    if (::fchmodat(located->parent.get(), located->name.c_str(), mode, 0) != 0) return lastWinCode();
    return winerr::success;
}

}  // namespace platform

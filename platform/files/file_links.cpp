// Symbolic links and mount points (junction-like). Both are host symbolic
// links to the target's host path; a mount point's text ends in "/.", which
// the host resolves the same way but which tells the two apart.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/files.h"
#include "platform/files/host_walk.h"
#include "platform/base/machine_standin.h"

namespace platform {
namespace {

// Shared by both kinds of link, which differ only in the text stored. The target is turned into a
// host path before the link's place is looked up, so a bad target is reported first.
WinCode makeLink(std::string_view linkPath, std::string_view target, bool mountPoint) {
    const auto hostTarget = toHostPath(target);
    if (!hostTarget) return winerr::invalidName;
    auto at = detail::locate(linkPath);
    if (!at) return at.error();
    if (at->driveRoot) return winerr::alreadyExists;
    std::string text = hostTarget->string();
    if (mountPoint) text += "/.";
    // The host refuses a name that is already taken, so an existing entry is never replaced.
    if (::symlinkat(text.c_str(), at->parent.get(), at->name.c_str()) != 0) return lastWinCode();
    return winerr::success;
}

}  // namespace

WinCode createSymbolicLink(std::string_view linkPath, std::string_view target) { return makeLink(linkPath, target, false); }

WinCode createMountPoint(std::string_view linkPath, std::string_view targetFolder) {
    return makeLink(linkPath, targetFolder, true);
}

// The reverse of makeLink: reads the stored host path and turns it back into a Windows path. It
// goes one step only and doesn't follow a target that is itself a link.
Result<std::string> linkTarget(std::string_view linkPath) {
    auto at = detail::locate(linkPath);
    if (!at) return Result<std::string>::failure(at.error());
    if (at->driveRoot) return Result<std::string>::failure(winerr::notAReparsePoint);
    const auto st = detail::statEntry(at->parent.get(), at->name);
    if (!st) return Result<std::string>::failure(winerr::fileNotFound);
    if (!S_ISLNK(st->st_mode)) return Result<std::string>::failure(winerr::notAReparsePoint);
    char text[PATH_MAX];
    const ssize_t n = ::readlinkat(at->parent.get(), at->name.c_str(), text, sizeof text);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text) return Result<std::string>::failure(lastWinCode());
    // readlinkat adds no terminating zero, so the length must come from its result.
    std::string host(text, static_cast<std::size_t>(n));
    // Takes off the two characters "/." that makeLink added, so both kinds answer the plain
    // target.
    if (detail::isMountPointText(host)) host.resize(host.size() - 2);
    auto windows = fromHostPath(host);
    if (!windows) return Result<std::string>::failure(winerr::cantResolveFilename);
    return *windows;
}

}  // namespace platform

// Symbolic links and mount points (junction-like). Both are host symbolic
// links to the target's host path; a mount point's text ends in "/.", which
// the host resolves the same way but which tells the two apart.
#include <fcntl.h>
#include <unistd.h>

#include "platform/files/files.h"
#include "platform/files/host_walk.h"
#include "platform/base/machine_standin.h"

namespace platform {
namespace {

WinCode makeLink(std::string_view linkPath, std::string_view target, bool mountPoint) {
    const auto hostTarget = toHostPath(target);
    if (!hostTarget) return winerr::invalidName;
    auto at = detail::locate(linkPath);
    if (!at) return at.error();
    if (at->driveRoot) return winerr::alreadyExists;
    std::string text = hostTarget->string();
    if (mountPoint) text += "/.";
    if (::symlinkat(text.c_str(), at->parent.get(), at->name.c_str()) != 0) return lastWinCode();
    return winerr::success;
}

}  // namespace

WinCode createSymbolicLink(std::string_view linkPath, std::string_view target) { return makeLink(linkPath, target, false); }

WinCode createMountPoint(std::string_view linkPath, std::string_view targetFolder) {
    return makeLink(linkPath, targetFolder, true);
}

}  // namespace platform

/*
 * Judges a folder for a mode by reading owner and write rights upwards: placeCheck asks
 * isProtectedPlace, which asks isAdminOnly about the existing levels.
 */
#include "common/plugin_engine/plugin_places.h"

#include <string>

#include "platform/files/files.h"
#include "platform/base/machine.h"
#include "platform/base/win_path.h"
#include "platform/security/file_security.h"

namespace torva::nexory::plugins {

bool isAdminOnly(std::string_view folder) {
    if (platform::entryKind(folder) != platform::EntryKind::folder) return false;
    const auto security = platform::objectSecurity(folder);
    // Security that cannot be read counts as not admin-only.
    return security && security->ownerTrusted && !security->othersMayWrite;
}

bool isProtectedPlace(std::string_view folder) {
    const std::string common = platform::commonFilesFolder();
    const std::string programs = platform::programFilesFolder();
    if (folder.empty() || common.empty() || programs.empty()) return false;
    std::string current(folder);
    while (true) {
        // Judged before the match, so the Program Files or Common Files folder itself must pass
        // too; a climb that reaches the top without meeting either is refused.
        if (platform::entryKind(current) != platform::EntryKind::missing && !isAdminOnly(current)) return false;
        if (platform::pathsEqual(current, common) || platform::pathsEqual(current, programs)) return true;
        const std::string parent = platform::parentPath(current);
        if (parent.empty() || platform::pathsEqual(parent, current)) return false;
        current = parent;
    }
}

int placeCheck(std::string_view folder, PlaceMode mode) {
    if (folder.empty()) return placeNoFolder;
    const auto kind = platform::entryKind(folder);
    if (kind != platform::EntryKind::missing && kind != platform::EntryKind::folder) return placeNoFolder;
    const bool protectedPlace = isProtectedPlace(folder);
    if (mode == PlaceMode::service) return protectedPlace ? placeSuits : placeWrongProtection;
    // The modes exclude each other: a protected folder suits the service and is turned down in
    // user mode, and the reverse.
    return protectedPlace ? placeWrongProtection : placeSuits;
}

}  // namespace torva::nexory::plugins

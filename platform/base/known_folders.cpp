/*
 * Maps a folder id to a Windows path, taken from the machine's own folder functions, built on the
 * current profile folder, or fixed.
 */
#include "platform/base/known_folders.h"

#include "platform/base/machine_standin.h"

namespace platform {

std::string knownFolderPath(KnownFolderId id) {
    // Tested before the switch, because the fixed path and the names appended to the profile
    // folder would otherwise give a non-empty answer without a machine root.
    if (machineRoot().empty()) return {};
    switch (id) {
    case KnownFolderId::profile: return currentProfileFolder();
    case KnownFolderId::roamingAppData: return currentRoamingAppData();
    case KnownFolderId::localAppData: return currentLocalAppData();
    case KnownFolderId::desktop: return currentProfileFolder() + "\\Desktop";
    case KnownFolderId::downloads: return currentProfileFolder() + "\\Downloads";
    case KnownFolderId::documents: return currentProfileFolder() + "\\Documents";
    case KnownFolderId::programFiles: return programFilesFolder();
    case KnownFolderId::programFilesX86: return "C:\\Program Files (x86)";
    case KnownFolderId::programFilesCommon: return commonFilesFolder();
    case KnownFolderId::programData: return programDataFolder();
    case KnownFolderId::windows: return windowsFolder();
    }
    return {};
}

}  // namespace platform

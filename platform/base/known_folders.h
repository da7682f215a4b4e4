#pragma once
// SHGetKnownFolderPath with KF_FLAG_DONT_VERIFY for the account this process
// runs as: the folder's path whether or not it exists yet (the profile
// folders of base/machine.h, and the usual names below them); empty when the
// process has no machine.
#include <string>

namespace platform {

enum class KnownFolderId {
    profile,             // FOLDERID_Profile: C:\Users\<name>
    roamingAppData,      // FOLDERID_RoamingAppData: <profile>\AppData\Roaming
    localAppData,        // FOLDERID_LocalAppData: <profile>\AppData\Local
    desktop,             // FOLDERID_Desktop: <profile>\Desktop
    downloads,           // FOLDERID_Downloads: <profile>\Downloads
    documents,           // FOLDERID_Documents: <profile>\Documents
    programFiles,        // FOLDERID_ProgramFiles: C:\Program Files
    programFilesX86,     // FOLDERID_ProgramFilesX86: C:\Program Files (x86)
    programFilesCommon,  // FOLDERID_ProgramFilesCommon: C:\Program Files\Common Files
    programData,         // FOLDERID_ProgramData: C:\ProgramData
    windows,             // FOLDERID_Windows: C:\Windows
};

std::string knownFolderPath(KnownFolderId id);

}  // namespace platform

#pragma once
// The installer's temporary folders left in the account's Temp folder: an
// operation that ended leaves none.
#include <string>
#include <vector>

#include "platform/base/known_folders.h"
#include "platform/files/files.h"

namespace install_testing {

inline std::vector<std::string> temporaryFolders() {
    std::vector<std::string> names;
    const std::string temp = platform::knownFolderPath(platform::KnownFolderId::localAppData) + "\\Temp";
    if (const auto listed = platform::listFolder(temp, "harbelle-install-*"))
        for (const auto& entry : *listed) names.push_back(entry.name);
    return names;
}

}  // namespace install_testing

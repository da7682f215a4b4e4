#include "app/diagnostic/base/chosen_folders.h"

#include "app/store/folders/folder_settings.h"

namespace torva::nexory::diagnostic::platform {

// The settings' own reader, on the machine's file by its Windows path.
std::vector<std::pair<std::string, std::string>> chosenFolders(const File& settingsFile) {
    std::vector<std::pair<std::string, std::string>> chosen;
    if (settingsFile.isEmpty()) return chosen;
    for (const auto& [format, folder] : folders::load(settingsFile.path()).folders)
        chosen.emplace_back(format.toStdString(), folder.toStdString());
    return chosen;
}

}  // namespace torva::nexory::diagnostic::platform

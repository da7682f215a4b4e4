#include "app/diagnostic/chosen_folders.h"

#include "app/store/folder_settings.h"
#include "common/base/json_reader.h"
#include "platform/files/files.h"

namespace torva::nexory::diagnostic::platform {

// The settings' own reader takes a host file; the diagnostic reads the
// machine's file by its Windows path and hands the parsed object over.
std::vector<std::pair<std::string, std::string>> chosenFolders(const File& settingsFile) {
    std::vector<std::pair<std::string, std::string>> chosen;
    if (settingsFile.isEmpty()) return chosen;
    const auto text = ::platform::readTextFile(settingsFile.path(), folders::fileLimit);
    if (!text) return chosen;
    const auto parsed = json::parseStrict(*text);
    if (!parsed.ok) return chosen;
    for (const auto& [format, folder] : readFolderSettings(parsed.value, true).folders)
        chosen.emplace_back(format.toStdString(), folder.toStdString());
    return chosen;
}

}  // namespace torva::nexory::diagnostic::platform

#include "app/diagnostic/chosen_folders.h"

#include "common/base/json_reader.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::diagnostic::platform {

std::vector<std::pair<std::string, std::string>> chosenFolders(const File& settingsFile) {
    std::vector<std::pair<std::string, std::string>> chosen;
    if (settingsFile.isEmpty()) return chosen;
    const auto text = ::platform::readTextFile(settingsFile.path(), 16384);
    if (!text) return chosen;
    const auto parsed = json::parseStrict(*text);
    if (!parsed.ok || parsed.value.getDynamicObject() == nullptr) return chosen;
    const juce::var& version = parsed.value["version"];
    if (!version.isInt() || static_cast<int>(version) != 1) return chosen;
    const juce::var& folders = parsed.value["folders"];
    for (const char* format : {"vst3", "vst2", "clap"}) {
        const juce::var& folder = folders[format];
        if (!folder.isString()) continue;
        const std::string path = folder.toString().toStdString();
        if (!path.empty() && !::platform::parseWinPath(path).path) continue;
        chosen.emplace_back(format, path);
    }
    return chosen;
}

}  // namespace torva::nexory::diagnostic::platform

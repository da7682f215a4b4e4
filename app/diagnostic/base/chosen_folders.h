#pragma once
// The folders the user chose in the application's folder settings
// ("install-folders.json"), as the diagnostic lists them among the plug-in
// places: format word to folder.
#include <string>
#include <utility>
#include <vector>

#include "app/diagnostic/base/machine_file.h"

namespace torva::nexory::diagnostic::platform {

// The settings file read by the folder settings' own reader (folders::load),
// in the settings' order of formats; empty when the file is missing, larger
// or unreadable.
std::vector<std::pair<std::string, std::string>> chosenFolders(const File& settingsFile);

}  // namespace torva::nexory::diagnostic::platform

#pragma once
// The folders the user chose in the application's folder settings
// ("install-folders.json"), as the diagnostic lists them among the plug-in
// places: format word to folder, for "vst3", "vst2" and "clap".
#include <string>
#include <utility>
#include <vector>

#include "app/diagnostic/machine_file.h"

namespace torva::nexory::diagnostic::platform {

// Only a file of at most 16384 bytes holding a version 1 object is read;
// a folder counts when it is an absolute Windows path. In format order;
// empty when the file is missing, larger or unreadable.
std::vector<std::pair<std::string, std::string>> chosenFolders(const File& settingsFile);

}  // namespace torva::nexory::diagnostic::platform

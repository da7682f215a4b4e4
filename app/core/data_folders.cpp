#include "app/core/data_folders.h"

#include "common/names/names.h"

#include "platform/base/machine.h"
#include "platform/base/win_path.h"

namespace torva::nexory {
namespace {

// A known folder is unknown when its path names no place on this machine.
std::string below(const std::string& knownFolder, std::string_view rest) {
    const auto parsed = platform::parseWinPath(knownFolder);
    if (knownFolder.empty() || !parsed.path || !platform::driveExists(parsed.path->drive)) return {};
    return platform::joinPath(knownFolder, rest);
}

}  // namespace

std::string localDataFolder() { return below(platform::currentLocalAppData(), names::localDataFolderNames); }

std::string userDataFolder() { return below(platform::currentRoamingAppData(), names::roamingDataFolderName); }

}  // namespace torva::nexory

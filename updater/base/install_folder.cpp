#include "updater/base/install_folder.h"

#include <mutex>

#include "common/names/names.h"
#include "platform/processes/process.h"
#include "updater/base/updater_paths.h"

namespace torva::nexory::updates {

namespace {
std::mutex overrideMutex;
std::string overridden;
}  // namespace

std::string installFolder() {
    {
        std::lock_guard lock(overrideMutex);
        if (!overridden.empty()) return overridden;
    }
    const std::string own = platform::ownProgramPath();
    if (own.empty() || own.size() >= 32768) return {};
    return parentPath(own);
}

std::string updatesFolderOfInstall() {
    const std::string folder = installFolder();
    return folder.empty() ? std::string() : joinPath(folder, names::updatesFolderName);
}

void overrideInstallFolder(std::string_view folder) {
    std::lock_guard lock(overrideMutex);
    overridden = std::string(folder);
}

}  // namespace torva::nexory::updates

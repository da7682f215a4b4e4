/*
 * Builds the agent's paths in a chain: the account's application-data folder, the data folder
 * below it, then a folder or file name. An empty string from one stage is passed on by the next,
 * so failure never turns into a path without its base.
 */
#include "agent/base/agent_files.h"

#include "common/names/names.h"
#include "platform/files/files.h"
#include "platform/base/machine.h"

namespace torva::nexory {

// Creates the base folder only; the functions below just join names. Exceptions end as an empty
// string too.
std::string agentLocalAppData() {
    try {
        std::string folder = platform::localAppDataFolder(names::agentAccount);
        if (folder.empty()) return {};
        if (platform::createFolders(folder) != platform::winerr::success) return {};
        return folder;
    } catch (...) {
        return {};
    }
}

std::string agentDataFolder() {
    const std::string base = agentLocalAppData();
    if (base.empty()) return {};
    return base + "\\" + std::string(names::localDataFolderNames);
}

std::string agentLogsFolder() {
    const std::string data = agentDataFolder();
    return data.empty() ? std::string{} : data + "\\" + std::string(agentLogsFolderName);
}

std::string hostsFilePath() {
    const std::string data = agentDataFolder();
    return data.empty() ? std::string{} : data + "\\" + std::string(hostsFileName);
}

std::string usageCountsPath() {
    const std::string data = agentDataFolder();
    return data.empty() ? std::string{} : data + "\\" + std::string(usageCountsFileName);
}

}  // namespace torva::nexory

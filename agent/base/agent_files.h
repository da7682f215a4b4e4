#pragma once
// Where the agent keeps its files: the service account's local application
// data, then the build's local data folder ("TORVA\Nexory"); its file names.
#include <string>
#include <string_view>

namespace torva::nexory {

inline constexpr std::string_view agentLogsFolderName = "Logs";
inline constexpr std::string_view agentLogFileName = "agent.log";
inline constexpr std::string_view agentLogPreviousName = "agent.log.1";
inline constexpr std::string_view hostsFileName = "hosts";
inline constexpr std::string_view usageCountsFileName = "usage-counts";
// Files that a later run trusts are written under their name plus this and
// then moved over the old file.
inline constexpr std::string_view replacingSuffix = ".new";

// The service account's local application-data folder, created when
// missing; empty when it cannot be had.
std::string agentLocalAppData();
// <local app data>\TORVA\Nexory, empty when the known folder is missing.
std::string agentDataFolder();
// <data folder>\Logs
std::string agentLogsFolder();
std::string hostsFilePath();
std::string usageCountsPath();

}  // namespace torva::nexory

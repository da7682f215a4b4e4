#pragma once
// The service log "service.log" in "Updates": stamped ASCII lines, rotated
// to "service.log.1" once it passes 65535 bytes.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace torva::nexory::updates {

inline constexpr std::uint64_t serviceLogLimit = 65535;
inline constexpr std::size_t serviceLogTextLimit = 120;

// "YYYY-MM-DD hh:mm:ss " + the first 120 bytes of text (bytes outside 32..126
// as "?") + " <number>" when the number is not 0.
std::string stampedLine(const std::tm& localTime, std::string_view text, std::uint32_t number);

// Rotates when due and appends one line; true when the write succeeded.
bool writeServiceLogLine(std::string_view updatesFolder, std::string_view text, std::uint32_t number);

// One line into the installation's service log; silent on every failure, and
// nothing at all when "Updates" is not admin-only or "service.log" is a
// folder or a link.
void serviceLog(std::string_view text, std::uint32_t number = 0);

// What the program installs as the log hook of the plug-in engine.
void logCallback(std::string_view text, std::uint32_t number);

}  // namespace torva::nexory::updates

#pragma once
// The service log "service.log" in "Updates": stamped ASCII lines, rotated
// to "service.log.1" once it passes 65535 bytes.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "common/plugin_engine/plugin_engine.h"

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

// The service log as a callback, for the seams of the program updates.
void logCallback(std::string_view text, std::uint32_t number);

// The plug-in engine's seams in the updater: its lines go to the service
// log, its waits are real.
plugins::EngineSeams engineSeams();

}  // namespace torva::nexory::updates

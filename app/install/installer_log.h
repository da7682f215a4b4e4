#pragma once
// The apply engine's log inside the application: every line the engine logs
// here goes into the program log, nowhere else.
#include <cstdint>
#include <string>

#include "common/plugin_engine/plugin_engine.h"

namespace torva::nexory {

// One program-log line: the text, then " (<number>)" when the number is not 0.
void installerLogLine(const std::string& text, std::uint32_t number);

// What the application hands to every engine call: its log is installerLogLine.
const plugins::EngineSeams& installerSeams();

}  // namespace torva::nexory

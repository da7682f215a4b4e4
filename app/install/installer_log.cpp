#include "app/install/installer_log.h"

#include "app/core/program_log.h"

namespace torva::nexory {
namespace {

plugins::EngineSeams makeSeams() {
    plugins::EngineSeams seams;
    seams.log = [](std::string_view text, std::uint32_t number) { installerLogLine(std::string(text), number); };
    return seams;
}

}  // namespace

void installerLogLine(const std::string& text, std::uint32_t number) {
    writeLogLine(number != 0 ? text + " (" + std::to_string(number) + ")" : text);
}

// Made on first use, before the first engine call it is handed to; the
// engine has no other way to log inside the application.
const plugins::EngineSeams& installerSeams() {
    static const plugins::EngineSeams seams = makeSeams();
    return seams;
}

}  // namespace torva::nexory

#pragma once
// The updater program: its command line, the service run and the self-test.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "updater/run/updater_run.h"

namespace torva::nexory::updates {

inline constexpr const char* startedByHandMessage = "Harbelle Nexory updater: started on demand by Harbelle Nexory.";

// Verbs whose work other parts of the updater own; an empty one does nothing.
struct ProgramSteps {
    RunSteps run;
    // "--repair": every line, "unchanged" ones included.
    std::function<std::vector<std::string>(const RunFolders&, const ServiceNames&)> repair;
    // "--uninstall": its lines and exit status.
    std::function<std::pair<int, std::vector<std::string>>()> uninstall;
    // The version text of a program image ("a.b.c"), none when it carries none.
    std::function<std::optional<std::string>(const std::vector<std::uint8_t>&)> versionOfImage;
};

// The entry point: arguments without the program name.
int updaterMain(const std::vector<std::string>& arguments, const ProgramSteps& steps);

// The self-test a new copy of the updater must pass.
int selfTestMain(const ProgramSteps& steps);

// The control handler of the service: interrogate only.
std::uint32_t serviceControlHandler(std::uint32_t control, std::uint32_t eventType);

// The run of the program: its own installation folder and the fixed waits.
RunEnvironment programRunEnvironment(const ProgramSteps& steps);

}  // namespace torva::nexory::updates

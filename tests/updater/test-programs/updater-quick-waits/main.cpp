// The updater program as installed, but every wait of its program updates
// (service polls, the settle after a start, the tries of the agent's pipe)
// a tenth as long: whole "--apply" runs that replace or roll back the agent
// take seconds, not half a minute.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "updater/requests/legacy_run_step.h"
#include "updater/run/program_steps.h"
#include "updater/run/program_update_steps.h"
#include "updater/run/updater_main.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto tenth = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait / 10); };
    auto steps = torva::nexory::updates::installedProgramSteps(tenth);
    torva::nexory::updates::addProgramUpdateSteps(steps, tenth);
    torva::nexory::updates::addLegacySteps(steps);
    return torva::nexory::updates::updaterMain(arguments, steps);
}

// The updater program as the updaters from before set folders were: built
// from this tree with NEXORY_UPDATER_FIXED_NAMES_ONLY, it takes a hand-over
// only under the fixed names ("update.zip", "agent.sig", ...) and leaves
// every folder in pending where it is.
#include <string>
#include <vector>

#include "updater/requests/legacy_run_step.h"
#include "updater/run/program_steps.h"
#include "updater/run/program_update_steps.h"
#include "updater/run/updater_main.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto steps = torva::nexory::updates::installedProgramSteps();
    torva::nexory::updates::addProgramUpdateSteps(steps);
    torva::nexory::updates::addLegacySteps(steps);
    return torva::nexory::updates::updaterMain(arguments, steps);
}

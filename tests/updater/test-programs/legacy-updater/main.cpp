// The updater program with the legacy pass among its run steps, for the
// end-to-end tests of legacy requests through "--apply".
#include <string>
#include <vector>

#include "updater/requests/legacy_run_step.h"
#include "updater/run/program_update_steps.h"
#include "updater/run/updater_main.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    torva::nexory::updates::ProgramSteps steps;
    torva::nexory::updates::addProgramUpdateSteps(steps);
    torva::nexory::updates::addLegacySteps(steps);
    return torva::nexory::updates::updaterMain(arguments, steps);
}

#include <string>
#include <vector>

#include "updater/program_steps.h"
#include "updater/program_update_steps.h"
#include "updater/updater_main.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto steps = torva::nexory::updates::installedProgramSteps();
    torva::nexory::updates::addProgramUpdateSteps(steps);
    return torva::nexory::updates::updaterMain(arguments, steps);
}

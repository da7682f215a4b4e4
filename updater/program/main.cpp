// TorvaNexoryUpdater: the on-demand LocalSystem service and its console verbs.
#include <string>
#include <vector>

#include "updater/program_steps.h"
#include "updater/updater_main.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return torva::nexory::updates::updaterMain(arguments, torva::nexory::updates::installedProgramSteps());
}

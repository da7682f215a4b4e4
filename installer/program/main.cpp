// "Harbelle Nexory Installer.exe": the bootstrap installer.
#include <string>
#include <vector>

#include "installer/installer_main.h"
#include "platform/base/machine_standin.h"

int main(int argc, char** argv) {
    if (const auto root = platform::machineRoot(); !root.empty()) platform::useMachineRoot(root);
    // Skips the program's own name: started with "--verify", installerMain gets a vector of just
    // that one element.
    return torva::nexory::installer::installerMain(std::vector<std::string>(argv + 1, argv + argc));
}

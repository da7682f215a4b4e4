// TorvaNexoryAgent: the agent service. It runs only under the service manager.
#include <string>
#include <vector>

#include "agent/service/service_life_cycle.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return torva::nexory::agentMain(arguments);
}

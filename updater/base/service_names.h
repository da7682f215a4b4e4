#pragma once
// The updater's fixed names: its own service, the agent's service and the
// system's uninstall key (those of the test build).
#include <string>

namespace torva::nexory::updates {

struct ServiceNames {
    std::string updater = "TorvaNexoryTestUpdater";
    std::string agent = "TorvaNexoryTestAgent";
    std::string uninstallKey =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{7C2D9A41-3E58-4B07-9F16-A2C4D8E05B93}_is1";
};

}  // namespace torva::nexory::updates

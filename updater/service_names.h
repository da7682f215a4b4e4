#pragma once
// The names the installation is known by: its two services and its
// uninstall key under HKEY_LOCAL_MACHINE. Compiled in.
#include <string>

namespace torva::nexory::updates {

struct ServiceNames {
    std::string updaterService;
    std::string agentService;
    std::string uninstallKeyPath;
};

inline ServiceNames serviceNames() {
    return {"TorvaNexoryTestUpdater", "TorvaNexoryTestAgent",
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{7C2D9A41-3E58-4B07-9F16-A2C4D8E05B93}_is1"};
}

}  // namespace torva::nexory::updates

#pragma once
// The updater's fixed names: its own service, the agent's service and the
// system's uninstall key, as this build names them.
#include <string>

#include "common/names/names.h"

namespace torva::nexory::updates {

struct ServiceNames {
    std::string updater = names::updaterService;
    std::string agent = names::agentService;
    std::string uninstallKey = names::uninstallKey;
};

}  // namespace torva::nexory::updates

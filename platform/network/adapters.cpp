#include "platform/network/adapters.h"

#include <sstream>

#include "platform/base/machine.h"

namespace platform::net {

std::vector<Adapter> adapterAddresses() {
    std::vector<Adapter> adapters;
    for (const auto& fact : machineFactList("adapter")) {
        std::istringstream in(fact);
        Adapter adapter;
        if (!(in >> adapter.operStatus >> adapter.ifType >> adapter.unicastAddresses)) continue;
        std::getline(in >> std::ws, adapter.description);
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

}  // namespace platform::net

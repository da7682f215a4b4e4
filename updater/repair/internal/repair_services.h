#pragma once
// What repair wants of the system's two services, and the step that puts a
// service's configuration and access list back.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/services/service_manager.h"

namespace torva::nexory::updates {

// Interactive users may start the services but not stop them.
inline constexpr const char* servicesSddl =
    "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)(A;;CCLCSWRPLOCRRC;;;IU)(A;;CCLCSWLOCRRC;;;SU)";

struct ServiceSettings {
    std::string displayName;
    std::string description;
    std::uint32_t startType = 0;
    std::string account;
    bool managesFailureActions = false;
};

ServiceSettings agentServiceSettings(std::string_view agentServiceName);
ServiceSettings updaterServiceSettings();

// "unchanged", "changed", "absent", "failed" or "failed-<step>-<error>" for
// the first failed step (later steps still run).
std::string repairService(const platform::ServiceManagerHandle& manager, std::string_view serviceName,
                          const ServiceSettings& settings);

// Keeps only the first failure: "failed-" + step + "-" + error.
void noteFirstFailure(std::string& note, std::string_view step, platform::WinCode error);

}  // namespace torva::nexory::updates

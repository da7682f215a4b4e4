#pragma once
// The service side of the service manager: what a service program calls.
//
// The broker starts a service program with a control channel: an inherited
// socket whose descriptor NEXORY_SERVICE_CHANNEL names. runServiceDispatcher
// connects the program to it, runs the service main on a thread of its own
// and delivers controls to the registered handler on the calling thread,
// until the service reports SERVICE_STOPPED. A program started any other way
// has no channel and gets failedServiceControllerConnect (1063) at once.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/services/service_status.h"

namespace platform {

inline constexpr const char* serviceChannelVariable = "NEXORY_SERVICE_CHANNEL";
inline constexpr const char* serviceNameVariable = "NEXORY_SERVICE_NAME";

// The service main: the service name first, then the start arguments.
using ServiceMain = std::function<void(const std::vector<std::string>& arguments)>;
// The control handler: control code, event type; returns the Win32 answer
// (0, or 120 for a control it does not implement).
using ServiceControlHandler = std::function<WinCode(std::uint32_t control, std::uint32_t eventType)>;

// Blocks until the service has reported SERVICE_STOPPED (success) or the
// channel is lost. 1063 when the process has no control channel.
WinCode runServiceDispatcher(std::string_view serviceName, ServiceMain serviceMain);

// The status handle of the running service.
struct ServiceStatusHandle {
    std::uint64_t value = 0;
};

// Registers the control handler; fails (1063) outside a running dispatcher.
Result<ServiceStatusHandle> registerServiceControlHandler(std::string_view serviceName,
                                                          ServiceControlHandler handler);
// Reports a status to the manager: state, controls accepted, exit codes,
// checkpoint, wait hint.
WinCode setServiceStatus(ServiceStatusHandle handle, const ServiceStatus& status);

}  // namespace platform

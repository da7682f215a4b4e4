#pragma once
// Service states, controls, rights and the status record shared by the
// service manager's clients, the broker and the services' dispatcher.
#include <cstdint>

#include "platform/base/win_error.h"

namespace platform {

namespace svc {
// Service types and start types.
inline constexpr std::uint32_t ownProcess = 0x10;
inline constexpr std::uint32_t bootStart = 0;
inline constexpr std::uint32_t systemStart = 1;
inline constexpr std::uint32_t autoStart = 2;
inline constexpr std::uint32_t demandStart = 3;
inline constexpr std::uint32_t disabled = 4;
inline constexpr std::uint32_t noChange = 0xffffffffu;

// Current states.
inline constexpr std::uint32_t stopped = 1;
inline constexpr std::uint32_t startPending = 2;
inline constexpr std::uint32_t stopPending = 3;
inline constexpr std::uint32_t running = 4;
inline constexpr std::uint32_t continuePending = 5;
inline constexpr std::uint32_t pausePending = 6;
inline constexpr std::uint32_t paused = 7;

// Controls.
inline constexpr std::uint32_t controlStop = 1;
inline constexpr std::uint32_t controlPause = 2;
inline constexpr std::uint32_t controlContinue = 3;
inline constexpr std::uint32_t controlInterrogate = 4;
inline constexpr std::uint32_t controlShutdown = 5;

// Controls accepted (bits of ServiceStatus::controlsAccepted).
inline constexpr std::uint32_t acceptStop = 0x1;
inline constexpr std::uint32_t acceptPauseContinue = 0x2;
inline constexpr std::uint32_t acceptShutdown = 0x4;

// Rights on a service.
inline constexpr std::uint32_t queryConfig = 0x0001;
inline constexpr std::uint32_t changeConfig = 0x0002;
inline constexpr std::uint32_t queryStatus = 0x0004;
inline constexpr std::uint32_t enumerateDependents = 0x0008;
inline constexpr std::uint32_t start = 0x0010;
inline constexpr std::uint32_t stop = 0x0020;
inline constexpr std::uint32_t pauseContinue = 0x0040;
inline constexpr std::uint32_t interrogate = 0x0080;
inline constexpr std::uint32_t userDefinedControl = 0x0100;
inline constexpr std::uint32_t deleteRight = 0x00010000;
inline constexpr std::uint32_t readControl = 0x00020000;
inline constexpr std::uint32_t writeDac = 0x00040000;
inline constexpr std::uint32_t writeOwner = 0x00080000;
inline constexpr std::uint32_t allAccess = 0x000F01FF;
inline constexpr std::uint32_t maximumAllowed = 0x02000000;
inline constexpr std::uint32_t genericAll = 0x10000000;
inline constexpr std::uint32_t genericExecute = 0x20000000;
inline constexpr std::uint32_t genericWrite = 0x40000000;
inline constexpr std::uint32_t genericRead = 0x80000000;

// Rights on the service manager itself.
inline constexpr std::uint32_t managerConnect = 0x0001;
inline constexpr std::uint32_t managerCreateService = 0x0002;
inline constexpr std::uint32_t managerEnumerate = 0x0004;
inline constexpr std::uint32_t managerLock = 0x0008;
inline constexpr std::uint32_t managerQueryLockStatus = 0x0010;
inline constexpr std::uint32_t managerModifyBootConfig = 0x0020;
inline constexpr std::uint32_t managerAllAccess = 0x000F003F;

// Failure action types.
inline constexpr std::uint32_t actionNone = 0;
inline constexpr std::uint32_t actionRestart = 1;
inline constexpr std::uint32_t actionReboot = 2;
inline constexpr std::uint32_t actionRunCommand = 3;
}  // namespace svc

// What a service reports and what a status query returns.
struct ServiceStatus {
    std::uint32_t serviceType = svc::ownProcess;
    std::uint32_t currentState = svc::stopped;
    std::uint32_t controlsAccepted = 0;
    WinCode win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
    bool operator==(const ServiceStatus&) const = default;
};

// The extended status: the record plus the service's process id (0 when no
// process runs for it).
struct ServiceStatusProcess {
    ServiceStatus status;
    std::uint32_t processId = 0;
    std::uint32_t serviceFlags = 0;
};

}  // namespace platform

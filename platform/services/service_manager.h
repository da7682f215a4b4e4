#pragma once
// Client of the stand-in machine's service control manager.
//
// The manager is the broker program nexory-scm, one per machine root. It
// alone starts services, keeps the services table in the root
// ("services/services.txt") and answers on the Unix socket
// "services/scm.sock". Every call below is one request on its own
// connection; the broker identifies the caller from the socket's peer
// credentials and checks the rights it asks for against the service's access
// list, on every request (the rights kept in a handle are only a first,
// local check, as on Windows).
//
// Errors are Win32 numbers: 5 access denied, 1052 control not valid for the
// service, 1053 no answer in time, 1056 already running, 1058 disabled,
// 1060 does not exist, 1061 cannot accept controls now, 1062 not active,
// 1072 marked for delete, 1073 exists, 1057 account not valid,
// 1722 the manager does not answer.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/services/service_status.h"

namespace platform {

struct ServiceManagerHandle {
    std::filesystem::path root;   // the machine root the manager serves
    std::uint32_t rights = 0;     // granted manager rights
};

struct ServiceHandle {
    std::filesystem::path root;
    std::string name;             // the service name as the table spells it
    std::uint32_t rights = 0;     // granted service rights
};

struct FailureAction {
    std::uint32_t type = svc::actionNone;  // svc::actionRestart, ...
    std::uint32_t delayMs = 0;
    bool operator==(const FailureAction&) const = default;
};

struct FailureActions {
    std::uint32_t resetPeriodSeconds = 0;
    std::string rebootMessage;
    std::string command;
    std::vector<FailureAction> actions;
    bool operator==(const FailureActions&) const = default;
};

// The configuration of one service.
struct ServiceConfig {
    std::string name;
    std::string displayName;
    std::string binaryPath;       // Windows-form program path, optionally quoted and followed by arguments
    std::string account = "LocalSystem";
    std::uint32_t serviceType = svc::ownProcess;
    std::uint32_t startType = svc::demandStart;
    std::uint32_t errorControl = 1;
    std::string description;
    FailureActions failureActions;
    std::string securityDescriptor;  // SDDL access list; empty: defaultServiceSddl
};

// Fields of a configuration change; absent fields stay.
struct ServiceConfigChange {
    std::optional<std::uint32_t> startType;
    std::optional<std::string> binaryPath;
    std::optional<std::string> account;
    std::optional<std::string> displayName;
};

// ---- the manager ---------------------------------------------------------

// Opens the manager of the current machine root with the given manager
// rights (svc::managerConnect, ...). Starts the broker first when none
// answers (ensureServiceManager).
Result<ServiceManagerHandle> openServiceManager(std::uint32_t desiredRights);

// Starts the broker for the current machine root unless one answers there.
// A socket left by a broker that has gone is recognised and replaced. The
// broker runs detached and outlives the caller. Its program is
// $NEXORY_SCM_PROGRAM, else the nexory-scm the build made.
WinCode ensureServiceManager();

// Options of a broker started explicitly (tests, scripts).
struct BrokerOptions {
    std::chrono::milliseconds startTimeout{30000};    // a started program must reach its dispatcher
    std::chrono::milliseconds controlTimeout{30000};  // a control handler must answer
};
WinCode startServiceManager(const BrokerOptions& options);
// Asks the broker to stop every service it runs and exit (LocalSystem or
// Administrators only). Success when no broker answers afterwards.
WinCode shutdownServiceManager();
// The broker program path that ensureServiceManager would start.
std::filesystem::path serviceManagerProgram();

// ---- services ------------------------------------------------------------

Result<ServiceHandle> openService(const ServiceManagerHandle& manager, std::string_view name,
                                  std::uint32_t desiredRights);
// Needs svc::managerCreateService; the new service's handle gets svc::allAccess.
Result<ServiceHandle> createService(const ServiceManagerHandle& manager, const ServiceConfig& config);

Result<ServiceStatus> queryServiceStatus(const ServiceHandle& service);
Result<ServiceStatusProcess> queryServiceStatusEx(const ServiceHandle& service);

// Starts the service's program under its account; returns once the program
// has reached its dispatcher (the state is then START_PENDING or later).
WinCode startService(const ServiceHandle& service, const std::vector<std::string>& arguments = {});
// Sends a control (svc::controlStop, svc::controlInterrogate, ...); on
// success the status after the handler answered.
Result<ServiceStatus> controlService(const ServiceHandle& service, std::uint32_t control);

Result<ServiceConfig> queryServiceConfig(const ServiceHandle& service);
WinCode changeServiceConfig(const ServiceHandle& service, const ServiceConfigChange& change);
WinCode setServiceDescription(const ServiceHandle& service, std::string_view description);
WinCode setServiceFailureActions(const ServiceHandle& service, const FailureActions& actions);

// The access list as SDDL text, rendered as the system writes it.
Result<std::string> queryServiceSecurity(const ServiceHandle& service);
WinCode setServiceSecurity(const ServiceHandle& service, std::string_view sddl);

// Deletes the service: at once when it is stopped, else it is marked for
// delete (later starts, changes and creations of the name fail with 1072)
// and goes when its process ends.
WinCode deleteService(const ServiceHandle& service);

// ---- processes the manager started ----------------------------------------

// What the broker recorded for a process it started for a service: this is
// what "session 0" and "runs under the service's account" mean here.
struct ServiceProcess {
    std::uint32_t pid = 0;
    std::string serviceName;
    std::string account;      // full account name ("NT SERVICE\TorvaNexoryTestAgent")
    std::string accountSid;
};
// The record for a live process, or none (also when no broker answers).
std::optional<ServiceProcess> serviceProcessOf(std::uint32_t pid);
// The same, telling a process without a record (an empty answer) from a
// manager that does not answer (1722).
Result<std::optional<ServiceProcess>> lookupServiceProcess(std::uint32_t pid);
bool isServiceProcess(std::uint32_t pid, std::string_view serviceName, std::string_view account);
// 0 for a process the manager started for a service, 1 (the interactive
// session) for every other process.
std::uint32_t processSessionId(std::uint32_t pid);

// What the manager, which may look into every process, sees of a live
// process's program: its image path (Windows form inside the machine, else
// the host path) and its creation time (FILETIME), nothing more. The stand-in
// of a service opening a process for limited query: answered to the
// processes the manager started for services and to administrators; others
// get access denied (5). A process that is gone, or whose image nobody can
// read, gives invalid parameter (87).
struct ProcessImage {
    std::string imagePath;
    std::uint64_t creationTime = 0;
};
Result<ProcessImage> processImageOf(std::uint32_t pid);

}  // namespace platform

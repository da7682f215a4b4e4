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
//
// - The broker `nexory-scm` (build folder; `$NEXORY_SCM_PROGRAM` overrides)
//   serves one machine root on the SOCK_SEQPACKET socket `services/scm.sock`,
//   holding `locks/machine-state/service-manager.lock` (flock, in folders only
//   the machine's administrator may enter) so one broker runs per root. It keeps
//   `services/services.txt` (written under a temporary name), writes each
//   service's output to `services/logs/<name>.log` and its own to
//   `services/scm.log`. It exits on `shutdownServiceManager()` (LocalSystem or
//   administrators), stopping its services (SIGTERM, then SIGKILL after 2 s),
//   and by itself within a second when its socket disappears (the root was
//   removed). Services also die with it (parent-death signal).
// - `openServiceManager` starts a broker when none answers
//   (`ensureServiceManager`; a detached double fork; a socket left by a dead
//   broker is replaced). `startServiceManager(BrokerOptions)` sets the start
//   time-out (program to dispatcher) and control time-out, 30 s by default;
//   both give 1053. A broker started by a non-root process runs without
//   uid switching.
// - Callers are identified on every request from SO_PEERCRED: a process the
//   broker started is its service's account; a process of uid 0 or of the
//   broker's uid may declare its account (`NEXORY_ACCOUNT`); anyone else is
//   the account of its uid. Rights are checked against the service's access
//   list (SDDL, `service_security.h`) on every request, not only at open.
//   New services get `defaultServiceSddl`: LocalSystem query/start/stop/
//   pause/interrogate/user controls, Administrators everything, interactive
//   users query/start/interrogate but not stop, service logons query and
//   interrogate. Access list texts are stored and returned normalised, so
//   equal lists compare equal as text. The manager itself lets every account
//   connect; creating services needs an administrator.
// - Connections are bounded so that one account's flood leaves the manager
//   to the others: at most 256 open at once per uid (root's are not counted
//   apart), 4096 in all (fewer when the broker may open fewer descriptors:
//   its limit less 256); a connection beyond either is closed at once, and
//   one that has not sent its request within `firstRequestTimeout` (5 s,
//   `BrokerOptions`) is closed.
// - Starting: the program path is Windows form (a host path starting with "/"
//   is accepted too), optionally quoted and followed by arguments. The process
//   gets its own session, standard input from /dev/null, its working folder
//   `C:\Windows\System32`, `NEXORY_ACCOUNT` (full account name),
//   `NEXORY_MACHINE_ROOT`, `NEXORY_SERVICE_NAME` and the control channel
//   (`NEXORY_SERVICE_CHANNEL`, an inherited socket). Running as root it is
//   switched to the account's uid (the machine root gets o+x, the account's
//   profile folders are made and given to it: each opened from the one above
//   without following a link, given to the account through its handle and
//   made private, mode 0700). `startService` returns once the
//   program's dispatcher has connected; a process that ends without
//   reporting STOPPED leaves the service stopped with 1067.
// - Errors: 5, 1052 (control not accepted), 1053, 1056, 1057, 1058, 1060,
//   1061, 1062, 1067, 1072, 1073, 1722 (no broker), 2 (program missing).
//   Deleting a running service marks it (1072 for later starts, changes,
//   deletes and creations of the name) and removes it when its process ends.
// - Process records: `serviceProcessOf(pid)`, `isServiceProcess(pid, name,
//   account)` and `processSessionId(pid)` (0 for a service process, else 1)
//   ask the broker; this is what "session 0" and "runs under the service's
//   account" mean on this machine. A record lasts while the process lives.
//   `lookupServiceProcess(pid)` tells "no record" from "no broker" (1722), so
//   callers can keep an answer without keeping a failure.
// - `processImageOf(pid)` (op `imageOf`): the image path, the creation time
//   and the identity of the running image file of any live process, read by
//   the broker as root, for services and administrators only (see Processes).
// - Service side: `runServiceDispatcher(name, main)` (1063 without a channel),
//   `registerServiceControlHandler`, `setServiceStatus`; controls reach the
//   handler on the dispatcher's thread; a handler answer of 120 makes the
//   control fail with 1052.
// - Failure actions: a process that ends without reporting STOPPED (a
//   crash, a kill) is a failure; failure n plays the n-th action of the
//   service's list (the last one past its end), and the count starts again
//   when a failure comes more than the reset period after the one before
//   (never with INFINITE). A restart starts the program again, without
//   arguments, after its delay, unless it was started, disabled or deleted
//   meanwhile; each failure and restart is a line of `scm.log`. Reboots and
//   commands are not played. `BrokerOptions::failureTimeDivisor` shortens
//   the delays and the reset period (tests).
// - Not played: automatic start types start nothing at broker start; no
//   service dependencies, groups or shared processes.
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
    // A connection sends its request within this time, or is closed.
    std::chrono::milliseconds firstRequestTimeout{5000};
    // The failure actions' delays and reset period are divided by this, so
    // tests see a crashed service come back without waiting for minutes.
    std::uint32_t failureTimeDivisor = 1;
    // An elevation waits this long for the consent prompt's answer (the
    // elevating side gives up after 60 s).
    std::chrono::milliseconds consentTimeout{50000};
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

}  // namespace platform

#include "platform/services/service_manager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <thread>

#include "platform/base/win_path.h"

#include "platform/security/accounts.h"
#include "platform/base/machine_standin.h"
#include "platform/services/internal/scm_wire.h"
#include "platform/services/internal/service_table.h"

#ifndef NEXORY_SCM_DEFAULT_PROGRAM
#define NEXORY_SCM_DEFAULT_PROGRAM "nexory-scm"
#endif

namespace fs = std::filesystem;

namespace platform {
namespace {

using scmwire::Message;

WinCode codeOf(const Result<Message>& r) { return r ? winerr::success : r.error(); }

bool answers(const fs::path& root) {
    return static_cast<bool>(scmwire::ask(root, Message{{"op", "ping"}}));
}

// Checks the handle's own rights first, as Windows does.
Result<Message> serviceRequest(const ServiceHandle& service, std::uint32_t rights, Message message) {
    if ((service.rights & rights) != rights) return Result<Message>::failure(winerr::accessDenied);
    message["name"] = service.name;
    return scmwire::ask(service.root, std::move(message));
}

ServiceStatus statusFrom(const Message& m) {
    ServiceStatus s;
    s.serviceType = scmwire::number(m, "serviceType", svc::ownProcess);
    s.currentState = scmwire::number(m, "state", svc::stopped);
    s.controlsAccepted = scmwire::number(m, "controls");
    s.win32ExitCode = scmwire::number(m, "win32ExitCode");
    s.serviceSpecificExitCode = scmwire::number(m, "specificExitCode");
    s.checkPoint = scmwire::number(m, "checkPoint");
    s.waitHint = scmwire::number(m, "waitHint");
    return s;
}

}  // namespace

fs::path serviceManagerProgram() {
    if (const char* program = std::getenv("NEXORY_SCM_PROGRAM"); program != nullptr && *program != '\0')
        return program;
    std::error_code ec;
    const fs::path own = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (const fs::path& candidate : {own.parent_path() / "nexory-scm", own.parent_path().parent_path() / "nexory-scm"})
            if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return NEXORY_SCM_DEFAULT_PROGRAM;
}

WinCode startServiceManager(const BrokerOptions& options) {
    const fs::path root = machineRoot();
    if (root.empty()) return winerr::notReady;
    if (answers(root)) return winerr::success;
    const std::string program = serviceManagerProgram().string();
    const std::string rootText = root.string();
    const std::string startTimeout = std::to_string(options.startTimeout.count());
    const std::string controlTimeout = std::to_string(options.controlTimeout.count());
    const std::string firstRequestTimeout = std::to_string(options.firstRequestTimeout.count());
    const std::string failureTimeDivisor = std::to_string(options.failureTimeDivisor);
    const std::string consentTimeout = std::to_string(options.consentTimeout.count());
    const std::string logPath = (scmwire::servicesFolder(root) / "scm.log").string();
    std::error_code ec;
    fs::create_directories(scmwire::servicesFolder(root), ec);
    const char* argv[] = {program.c_str(), "--root", rootText.c_str(), "--start-timeout-ms", startTimeout.c_str(),
                          "--control-timeout-ms", controlTimeout.c_str(), "--first-request-timeout-ms",
                          firstRequestTimeout.c_str(), "--failure-time-divisor", failureTimeDivisor.c_str(),
                          "--consent-timeout-ms", consentTimeout.c_str(), nullptr};
    // Detached: a session of its own, re-parented to init by the double fork.
    const pid_t child = ::fork();
    if (child < 0) return lastWinCode();
    if (child == 0) {
        ::setsid();
        if (::fork() != 0) ::_exit(0);
        scmwire::sendOutputToLog(logPath.c_str());
        ::close_range(3, ~0U, 0);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::waitpid(child, nullptr, 0);
    for (int i = 0; i < 500; ++i) {
        if (answers(root)) return winerr::success;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return winerr::rpcServerUnavailable;
}

WinCode ensureServiceManager() { return startServiceManager(BrokerOptions{}); }

WinCode shutdownServiceManager() {
    const fs::path root = machineRoot();
    const auto r = scmwire::ask(root, Message{{"op", "shutdown"}});
    if (!r && r.error() != winerr::rpcServerUnavailable) return r.error();
    for (int i = 0; i < 1000; ++i) {
        if (::access(scmwire::socketPath(root).c_str(), F_OK) != 0 || !answers(root)) return winerr::success;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return winerr::serviceRequestTimeout;
}

Result<ServiceManagerHandle> openServiceManager(std::uint32_t desiredRights) {
    const fs::path root = machineRoot();
    const Message open{{"op", "openManager"}, {"desired", std::to_string(desiredRights)}};
    auto reply = scmwire::ask(root, open);
    if (!reply && reply.error() == winerr::rpcServerUnavailable && ensureServiceManager() == winerr::success)
        reply = scmwire::ask(root, open);
    if (!reply) return Result<ServiceManagerHandle>::failure(reply.error());
    return ServiceManagerHandle{root, scmwire::number(*reply, "granted")};
}

Result<ServiceHandle> openService(const ServiceManagerHandle& manager, std::string_view name,
                                  std::uint32_t desiredRights) {
    if ((manager.rights & svc::managerConnect) == 0) return Result<ServiceHandle>::failure(winerr::accessDenied);
    if (name.empty()) return Result<ServiceHandle>::failure(winerr::invalidName);
    auto reply =
        scmwire::ask(manager.root, Message{{"op", "open"}, {"name", std::string(name)}, {"desired", std::to_string(desiredRights)}});
    if (!reply) return Result<ServiceHandle>::failure(reply.error());
    return ServiceHandle{manager.root, scmwire::field(*reply, "name"), scmwire::number(*reply, "granted")};
}

Result<ServiceHandle> createService(const ServiceManagerHandle& manager, const ServiceConfig& config) {
    if ((manager.rights & svc::managerCreateService) == 0) return Result<ServiceHandle>::failure(winerr::accessDenied);
    Message m = scmtable::toMessage(config);
    m["op"] = "create";
    auto reply = scmwire::ask(manager.root, m);
    if (!reply) return Result<ServiceHandle>::failure(reply.error());
    return ServiceHandle{manager.root, scmwire::field(*reply, "name"), svc::allAccess};
}

Result<ServiceStatus> queryServiceStatus(const ServiceHandle& service) {
    auto reply = serviceRequest(service, svc::queryStatus, Message{{"op", "query"}});
    if (!reply) return Result<ServiceStatus>::failure(reply.error());
    return statusFrom(*reply);
}

Result<ServiceStatusProcess> queryServiceStatusEx(const ServiceHandle& service) {
    auto reply = serviceRequest(service, svc::queryStatus, Message{{"op", "queryEx"}});
    if (!reply) return Result<ServiceStatusProcess>::failure(reply.error());
    return ServiceStatusProcess{statusFrom(*reply), scmwire::number(*reply, "pid"), 0};
}

WinCode startService(const ServiceHandle& service, const std::vector<std::string>& arguments) {
    Message m{{"op", "start"}, {"argc", std::to_string(arguments.size())}};
    for (std::size_t i = 0; i < arguments.size(); ++i) m["arg" + std::to_string(i)] = arguments[i];
    return codeOf(serviceRequest(service, svc::start, m));
}

Result<ServiceStatus> controlService(const ServiceHandle& service, std::uint32_t control) {
    std::uint32_t rights = svc::userDefinedControl;
    if (control == svc::controlStop) rights = svc::stop;
    if (control == svc::controlPause || control == svc::controlContinue) rights = svc::pauseContinue;
    if (control == svc::controlInterrogate) rights = svc::interrogate;
    auto reply = serviceRequest(service, rights, Message{{"op", "control"}, {"code", std::to_string(control)}});
    if (!reply) return Result<ServiceStatus>::failure(reply.error());
    return statusFrom(*reply);
}

Result<ServiceConfig> queryServiceConfig(const ServiceHandle& service) {
    auto reply = serviceRequest(service, svc::queryConfig, Message{{"op", "queryConfig"}});
    if (!reply) return Result<ServiceConfig>::failure(reply.error());
    return scmtable::fromMessage(*reply);
}

WinCode changeServiceConfig(const ServiceHandle& service, const ServiceConfigChange& change) {
    Message m{{"op", "changeConfig"}};
    if (change.startType && *change.startType != svc::noChange) m["startType"] = std::to_string(*change.startType);
    if (change.binaryPath) m["binaryPath"] = *change.binaryPath;
    if (change.account) m["accountName"] = *change.account;
    if (change.displayName) m["displayName"] = *change.displayName;
    return codeOf(serviceRequest(service, svc::changeConfig, m));
}

WinCode setServiceDescription(const ServiceHandle& service, std::string_view description) {
    return codeOf(serviceRequest(service, svc::changeConfig,
                                 Message{{"op", "setDescription"}, {"description", std::string(description)}}));
}

WinCode setServiceFailureActions(const ServiceHandle& service, const FailureActions& actions) {
    Message m{{"op", "setFailureActions"}};
    scmtable::putFailureActions(m, actions);
    return codeOf(serviceRequest(service, svc::changeConfig, m));
}

Result<std::string> queryServiceSecurity(const ServiceHandle& service) {
    auto reply = serviceRequest(service, svc::readControl, Message{{"op", "querySecurity"}});
    if (!reply) return Result<std::string>::failure(reply.error());
    return scmwire::field(*reply, "security");
}

WinCode setServiceSecurity(const ServiceHandle& service, std::string_view sddl) {
    return codeOf(
        serviceRequest(service, svc::writeDac, Message{{"op", "setSecurity"}, {"security", std::string(sddl)}}));
}

WinCode deleteService(const ServiceHandle& service) {
    return codeOf(serviceRequest(service, svc::deleteRight, Message{{"op", "delete"}}));
}

}  // namespace platform

#include "updater/run/updater_main.h"

#include <cstdio>

#include "platform/services/service_dispatcher.h"
#include "updater/base/folder_protection.h"
#include "updater/base/install_folder.h"
#include "updater/base/service_log.h"

namespace torva::nexory::updates {

namespace {

void printLines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

platform::ServiceStatus status(std::uint32_t state, platform::WinCode win32, std::uint32_t specific) {
    platform::ServiceStatus s;
    s.serviceType = platform::svc::ownProcess;
    s.currentState = state;
    s.controlsAccepted = 0;
    s.win32ExitCode = win32;
    s.serviceSpecificExitCode = specific;
    return s;
}

void serviceMain(const ProgramSteps& steps) {
    const ServiceNames names;
    auto registered = platform::registerServiceControlHandler(names.updater, serviceControlHandler);
    if (!registered) return;
    platform::setServiceStatus(*registered, status(platform::svc::running, 0, 0));
    const Outcome outcome = runGuarded(programRunEnvironment(steps));
    outcome.publish();
    if (outcome.code != 0)
        platform::setServiceStatus(*registered, status(platform::svc::stopped, platform::winerr::serviceSpecificError,
                                                       static_cast<std::uint32_t>(outcome.code)));
    else
        platform::setServiceStatus(*registered, status(platform::svc::stopped, 0, 0));
}

int repairVerb(const ProgramSteps& steps) {
    const RunFolders folders = runFoldersOf(installFolder());
    if (folders.install.empty() || !isAdminOnly(folders.install)) return 10;
    if (steps.repair) printLines(steps.repair(folders, ServiceNames()));
    return 0;
}

int dispatch(const std::vector<std::string>& arguments, const ProgramSteps& steps) {
    if (arguments.empty()) {
        const platform::WinCode code = platform::runServiceDispatcher(
            ServiceNames().updater, [&steps](const std::vector<std::string>&) { serviceMain(steps); });
        if (code == platform::winerr::success) return 0;
        std::fprintf(stderr, "%s\n", startedByHandMessage);
        return 3;
    }
    const std::string& verb = arguments[0];
    if (arguments.size() == 1 && verb == "--apply") {
        const Outcome outcome = runGuarded(programRunEnvironment(steps));
        outcome.publish();
        printLines(outcome.lines);
        return outcome.code != 0 ? 1 : 0;
    }
    if (arguments.size() == 1 && verb == "--selftest") return selfTestMain(steps);
    if (arguments.size() == 1 && verb == "--repair") return repairVerb(steps);
    if (arguments.size() == 1 && verb == "--uninstall") {
        if (!steps.uninstall) return 1;
        auto [code, lines] = steps.uninstall();
        printLines(lines);
        return code;
    }
    if (arguments.size() == 2 && verb == "--check-location") {
        const unsigned code = checkLocation(arguments[1]);
        if (code == 0)
            std::printf("location ok\n");
        else
            std::printf("location unprotected %u\n", code);
        std::fflush(stdout);
        return code == 0 ? 0 : 1;
    }
    return 2;
}

}  // namespace

std::uint32_t serviceControlHandler(std::uint32_t control, std::uint32_t) {
    return control == platform::svc::controlInterrogate ? platform::winerr::success
                                                        : platform::winerr::callNotImplemented;
}

RunEnvironment programRunEnvironment(const ProgramSteps& steps) {
    RunEnvironment env;
    env.installFolder = installFolder();
    env.steps = steps.run;
    return env;
}

int updaterMain(const std::vector<std::string>& arguments, const ProgramSteps& steps) {
    try {
        return dispatch(arguments, steps);
    } catch (...) {
        return 9;
    }
}

}  // namespace torva::nexory::updates

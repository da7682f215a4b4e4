// The setup package of the system, run elevated and silent by the bootstrap
// installer: the programs and the installation data files it carries as
// resources are placed and registered (installer/setup/setup_steps.h).
// It takes the switches the installer passes ("/LANG=french|english",
// "/SILENT", "/NORESTART", "/RESTARTEXITCODE=<n>", "/NOCLOSEAPPLICATIONS").
// Exit codes: 0 installed, 1 setup could not start (not an administrator),
// 4 a step failed; the restart code when a restart is needed (never yet).
#include <cstdio>

#include "installer/setup/setup_steps.h"
#include "platform/security/accounts.h"
#include "platform/services/elevation.h"
#include "platform/base/machine_standin.h"
#include "platform/processes/program_resources.h"
#include "platform/base/win_path.h"

namespace {

namespace setup = torva::nexory::setup;

constexpr std::uint32_t exitInstalled = 0;
constexpr std::uint32_t exitCannotStart = 1;
constexpr std::uint32_t exitStepFailed = 4;

bool runsAsAdministrator() {
    const auto account = platform::lookupAccountName(platform::currentAccountName());
    return account && platform::isAdministratorsMember(*account);
}

std::uint32_t install() {
    setup::Bytes agent, updater, desktop;
    std::vector<setup::NamedFile> data;
    for (const auto& name : platform::resourceNames(platform::resourceRcData)) {
        const auto bytes = platform::findResource(platform::resourceRcData, name);
        if (!bytes) continue;
        if (platform::equalsIgnoreCase(name, "TorvaNexoryAgent.exe"))
            agent = *bytes;
        else if (platform::equalsIgnoreCase(name, "TorvaNexoryUpdater.exe"))
            updater = *bytes;
        else if (platform::equalsIgnoreCase(name, "TorvaNexory.exe"))
            desktop = *bytes;
        else
            data.push_back({name, *bytes});
    }
    if (agent.empty() || updater.empty()) {
        std::fprintf(stderr, "setup: the package carries no agent or no updater\n");
        return exitStepFailed;
    }
    setup::StepResult step;
    if (!desktop.empty()) step = setup::placeFile(setup::desktopProgram(), desktop, true);
    if (step.ok()) step = setup::installAgent(agent);
    if (step.ok()) step = setup::installUpdater(updater, data);
    std::fputs(step.output.c_str(), stdout);
    if (!step.ok()) {
        std::fprintf(stderr, "setup: %s failed (Windows error %u)\n", step.what.c_str(), step.code);
        return exitStepFailed;
    }
    std::printf("setup: installed in %s\n", setup::installFolder().c_str());
    return exitInstalled;
}

}  // namespace

// Every switch is accepted: this setup is always silent, speaks only to its
// log, and never needs Windows to restart.
int main() {
    if (platform::machineRoot().empty()) {
        std::fprintf(stderr, "setup: no machine\n");
        platform::exitProcess(exitCannotStart);
    }
    platform::useMachineRoot(platform::machineRoot());
    if (!runsAsAdministrator()) {
        std::fprintf(stderr, "setup: an administrator must run the setup\n");
        platform::exitProcess(exitCannotStart);
    }
    platform::exitProcess(install());
}

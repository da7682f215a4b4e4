/*
 * Puts the agent and updater on the machine as files and Windows services, and reports each step
 * as a StepResult that holds success or an error code with the action that failed. Both install
 * functions go through placeFile, which writes beside the target and then renames, and both place
 * their program before registering the service that points at it. installUpdater also writes the
 * uninstall entry and then runs the updater it has just placed, so its steps depend on their
 * order. Nothing is rolled back on failure: files and registrations from earlier steps stay.
 */
#include "installer/setup/setup_steps.h"

#include <chrono>
#include <thread>

#include "common/names/names.h"
#include "common/packages/program_version.h"
#include "platform/base/machine.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/processes/process.h"
#include "platform/files/program_mode.h"
#include "platform/services/service_manager.h"
#include "platform/base/win_path.h"

namespace torva::nexory::setup {
namespace {

namespace names = torva::nexory::names;
namespace svc = platform::svc;
namespace winerr = platform::winerr;
using namespace std::chrono_literals;

StepResult failed(const char* what, platform::WinCode code) { return StepResult{code, what, {}}; }

// The service with this configuration: created, or an existing one brought to it.
platform::Result<platform::ServiceHandle> registerService(const platform::ServiceManagerHandle& manager,
                                                        const platform::ServiceConfig& config) {
    auto service = platform::createService(manager, config);
    // Creating comes first and opening only follows the "exists" error, so there is no gap between
    // a check and the creation. Other errors go back to the caller unchanged.
    if (!service && service.error() == winerr::serviceExists) {
        service = platform::openService(manager, config.name, svc::allAccess);
        if (service) {
            platform::ServiceConfigChange change;
            change.binaryPath = config.binaryPath;
            change.account = config.account;
            change.startType = config.startType;
            change.displayName = config.displayName;
            platform::changeServiceConfig(*service, change);
        }
    }
    return service;
}

}  // namespace

// The path functions build their result on each call from the system's Program Files folder. No
// separator is added at the end, so callers append their own.
std::string installFolder() { return platform::programFilesFolder() + "\\" + names::installFolderNames; }
std::string updatesFolder() { return installFolder() + "\\" + names::updatesFolderName; }
std::string agentProgram() { return installFolder() + "\\" + names::agentProgram; }
std::string updaterProgram() { return installFolder() + "\\" + names::updaterProgram; }
std::string desktopProgram() { return installFolder() + "\\" + names::applicationProgram; }

namespace {

// "TorvaNexory.previous.exe", then "TorvaNexory.previous-1.exe" ...: the
// names the updater sets a program aside under and clears again.
std::string previousPath(const std::string& winPath, int number) {
    const std::string folder = platform::parentPath(winPath);
    const std::string name = platform::lastPart(winPath);
    // The cut is at the first dot, not the last: "a.b.exe" with number 0 becomes
    // "a.previous.b.exe". A name without a dot is taken whole and gets the suffix at its end.
    const auto dot = name.find('.');
    const std::string stem = name.substr(0, dot);
    const std::string rest = dot == std::string::npos ? std::string() : name.substr(dot);
    return platform::joinPath(folder, stem + (number == 0 ? ".previous" : ".previous-" + std::to_string(number)) + rest);
}

// A program that runs cannot be replaced, only renamed (Windows keeps a
// running program's file): it is set aside under a name of its own, to go at
// the next restart, and its name is free for the new file. The windows still
// running from it see that they run from a set-aside copy and start again
// from the new program (or ask their user to).
platform::WinCode setRunningProgramAside(const std::string& winPath) {
    // Renaming through a handle needs delete access on Windows, and the sharing flags must allow
    // for whoever else has the program open.
    auto running = platform::openFile(winPath, platform::accessRead | platform::accessDelete,
                                      platform::shareRead | platform::shareDelete, platform::Disposition::openExisting);
    if (!running) return running.error();
    // This value lets the loop begin, and it is what the caller gets if all 100 names are taken by
    // files that cannot be deleted.
    platform::WinCode code = winerr::accessDenied;
    for (int number = 0; number < 100 && code != winerr::success; ++number) {
        const std::string aside = previousPath(winPath, number);
        // A set-aside copy that still runs cannot be deleted, so its number is skipped. With
        // ".previous" still running and ".previous-1" left over but idle, number 0 is passed by
        // and number 1 is deleted and used again.
        if (platform::entryKind(aside) != platform::EntryKind::missing && platform::deleteFile(aside) != winerr::success)
            continue;
        code = running->renameTo(aside, false);
        // The rename has already freed the program's name, so a failure to schedule the deletion
        // is ignored. The copy then stays until a later call clears that number.
        if (code == winerr::success) (void)platform::scheduleDeleteAtRestart(aside);
    }
    return code;
}

}  // namespace

StepResult placeFile(const std::string& winPath, Bytes bytes, bool program) {
    if (const auto made = platform::createFolders(platform::parentPath(winPath)); made != winerr::success)
        return failed("creating the installation folder", made);
    // The temporary file lies in the target's own folder, so the rename stays on one volume and
    // copies no data. A ".new" file left by an interrupted run is overwritten.
    const std::string temp = winPath + ".new";
    auto file = platform::openFile(temp, platform::accessWrite | platform::accessDelete, platform::shareNone,
                                   platform::Disposition::createAlways);
    if (!file) return failed("writing a file of the installation", file.error());
    // Each step below runs only if the one before it succeeded, so `code` keeps the first error.
    // The start permission and the flush come before the rename, so that the file is complete and
    // startable once it has its final name.
    platform::WinCode code = file->write(bytes);
    if (code == winerr::success && program) code = platform::allowProgramStart(*file);
    if (code == winerr::success) code = file->flush();
    if (code == winerr::success) code = file->renameTo(winPath, true);
    // Windows answers an attempt to replace a running program with "access denied". Setting the
    // old program aside frees the name, so the second rename has nothing to replace. Data files do
    // not take this path, and if setting aside fails the error stands.
    if (code == winerr::accessDenied && program && setRunningProgramAside(winPath) == winerr::success)
        code = file->renameTo(winPath, false);
    if (code != winerr::success) {
        // Removes the temporary file through the handle still held, so a failed placement leaves
        // no ".new" behind.
        file->deleteHeld();
        return failed("placing a file of the installation", code);
    }
    return {};
}

StepResult installAgent(Bytes program) {
    auto manager = platform::openServiceManager(svc::managerAllAccess);
    if (!manager) return failed("opening the service manager", manager.error());
    // On a first installation there is no service to open, which is no error: the stop is simply
    // skipped.
    if (auto old = platform::openService(*manager, names::agentService, svc::allAccess)) {
        if (platform::controlService(*old, svc::controlStop)) {
            // Waits at most 250 x 20 ms, about 5 seconds. Running out of time is not a failure
            // here, because placeFile can still set a running program aside.
            for (int i = 0; i < 250; ++i) {
                auto s = platform::queryServiceStatus(*old);
                if (!s || s->currentState == svc::stopped) break;
                std::this_thread::sleep_for(20ms);
            }
        }
    }
    if (auto placed = placeFile(agentProgram(), program, true); !placed.ok()) return placed;

    platform::ServiceConfig config;
    config.name = names::agentService;
    config.displayName = "Harbelle Nexory";
    config.description = "Programme de fond Harbelle Nexory.";
    // The path contains a space ("Program Files"), so it is quoted; unquoted, Windows could take
    // the part before the space for the program.
    config.binaryPath = "\"" + agentProgram() + "\"";
    config.account = names::agentAccount;
    config.startType = svc::autoStart;
    auto service = registerService(*manager, config);
    if (!service) return failed("registering the agent service", service.error());
    // The service manager may be slow to let the last process go.
    platform::WinCode started = winerr::serviceAlreadyRunning;
    // The starting value makes sure the first attempt happens. "Already running" is retried for
    // about 5 seconds, since it may refer to the old process on its way out; any other answer ends
    // the loop. If it is still the answer at the end, it is reported as a failure.
    for (int i = 0; i < 250 && started == winerr::serviceAlreadyRunning; ++i) {
        started = platform::startService(*service);
        if (started == winerr::serviceAlreadyRunning) std::this_thread::sleep_for(20ms);
    }
    if (started != winerr::success) return failed("starting the agent service", started);
    // A successful start request only means that the service is starting. This polls for up to 500
    // x 20 ms, about 10 seconds, and a failed query just costs one round. An agent that starts and
    // then exits also ends in the timeout error.
    for (int i = 0; i < 500; ++i) {
        auto s = platform::queryServiceStatus(*service);
        if (s && s->currentState == svc::running) return {};
        std::this_thread::sleep_for(20ms);
    }
    return failed("waiting for the agent to run", winerr::serviceRequestTimeout);
}

StepResult installUpdater(Bytes program, const std::vector<NamedFile>& dataFiles) {
    // Unlike installAgent, this does not stop the service first: an updater that is still running
    // is set aside by placeFile.
    if (auto placed = placeFile(updaterProgram(), program, true); !placed.ok()) return placed;
    for (const auto& file : dataFiles)
        if (auto placed = placeFile(installFolder() + "\\" + file.name, file.bytes, false); !placed.ok()) return placed;

    auto manager = platform::openServiceManager(svc::managerAllAccess);
    if (!manager) return failed("opening the service manager", manager.error());
    platform::ServiceConfig config;
    config.name = names::updaterService;
    config.displayName = "Harbelle Nexory (installations)";
    config.description =
        "Installe les plugins et les mises \u00e0 jour de Harbelle Nexory. D\u00e9marr\u00e9 \u00e0 la demande, pour "
        "quelques secondes.";
    config.binaryPath = "\"" + updaterProgram() + "\"";
    config.account = "LocalSystem";
    config.startType = svc::demandStart;  // the default access list: users start and query, never stop
    auto service = registerService(*manager, config);
    if (!service) return failed("registering the updater service", service.error());
    // Written before the repair runs, so the entry is there even if the repair fails.
    if (auto entry = writeUninstallEntry(); !entry.ok()) return entry;

    // The setup makes "Updates"; its last step, the updater's repair, makes the
    // tree below it and protects it all.
    if (const auto made = platform::createFolders(updatesFolder()); made != winerr::success)
        return failed("creating the Updates folder", made);
    platform::ChildOptions repair;
    repair.program = updaterProgram();
    repair.arguments = {"--repair"};
    repair.timeout = 60s;
    const auto outcome = platform::runChild(repair);
    if (!outcome.started) return failed("starting the updater", outcome.startError);
    StepResult result;
    // The output is kept for a successful repair too, so callers can show it either way.
    result.output = outcome.output;
    if (outcome.exitCode != 0) {
        // A positive exit code is passed on as the error code, so 5 is reported as 5. A negative
        // one, such as -1, is no Windows error code and becomes processAborted.
        result.code = outcome.exitCode > 0 ? static_cast<platform::WinCode>(outcome.exitCode) : winerr::processAborted;
        result.what = "repairing the installation";
    }
    return result;
}

StepResult writeUninstallEntry() {
    const std::string folder = installFolder();
    const std::string uninstaller = folder + "\\unins000.exe";
    // Bytes is only a view, so this string has to live until placeFile has returned.
    const std::string script = "#!/bin/sh\n# The setup's uninstaller: the updater removes what the system placed.\n"
                               "exec \"$(dirname \"$0\")/TorvaNexoryUpdater.exe\" --uninstall\n";
    if (auto placed = placeFile(uninstaller, Bytes(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()), true);
        !placed.ok())
        return failed("writing the uninstaller", placed.code);
    const std::string log = "Inno Setup Uninstall Log\n";
    if (auto placed = placeFile(folder + "\\unins000.dat", Bytes(reinterpret_cast<const std::uint8_t*>(log.data()), log.size()), false);
        !placed.ok())
        return failed("writing the uninstaller data", placed.code);

    namespace reg = platform::reg;
    // Asks for the 64-bit view of the registry, so that the key lands in the same place whatever
    // the bitness of the installing process.
    auto key = reg::createKey(reg::Root::localMachine, names::uninstallKey, reg::allAccess | reg::wow64Key64);
    if (!key) return failed("creating the uninstall key", key.error());
    std::vector<std::pair<const char*, std::string>> values = {
        {"DisplayName", "Harbelle Nexory"},
        {"Publisher", "Harbelle"},
        {"InstallLocation", folder + "\\"},
        {"DisplayIcon", desktopProgram()},
        {"UninstallString", "\"" + uninstaller + "\""},
        {"QuietUninstallString", "\"" + uninstaller + "\" /SILENT"},
    };
    // The version comes from the desktop program's file. If it cannot be read, the entry is
    // written without a DisplayVersion and the step still succeeds.
    if (const auto version = updates::readFileVersion(desktopProgram()))
        values.emplace_back("DisplayVersion", updates::versionText(*version));
    // Stops at the first value that fails and leaves the earlier ones in place; running the step
    // again writes them all anew.
    for (const auto& [name, value] : values)
        if (const auto code = reg::setString(key->key, name, value); code != winerr::success)
            return failed("writing the uninstall key", code);
    return {};
}

}  // namespace torva::nexory::setup

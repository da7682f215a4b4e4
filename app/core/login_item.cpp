/*
 * Manages the user's login entry in the registry and the start of the agent's Windows service. The
 * login part writes or deletes one Run value, as the user's marker file says. The service part
 * tries a plain start first, and if that fails for a reason other than rights, runs the updater
 * service as a repair and tries once more. Its outcome is a French sentence for the user, which
 * agentStartLogWord() maps back to a short English word for the log.
 */
#include "app/core/login_item.h"

#include <thread>

#include "app/core/user_files.h"
#include "common/names/names.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"
#include "platform/registry/registry.h"
#include "platform/services/service_manager.h"

namespace torva::nexory {
namespace {

namespace svc = platform::svc;
namespace winerr = platform::winerr;

constexpr std::size_t maxProgramPath = 259;
// 600 looks 200 ms apart: the repair is waited for about two minutes at most.
constexpr int repairLooks = 600;
constexpr auto repairStep = std::chrono::milliseconds(200);

// These texts also serve as result codes: agentStartLogWord() compares against the same constants,
// so each must stay distinct.
const std::string agentActive = "Agent Nexory actif. Vérification…";
const std::string agentStarted = "Agent Nexory démarré. Vérification…";
const std::string needsRights = "Autorisez Harbelle Nexory à démarrer (droits administrateur), puis réessayez.";
const std::string stillNotStarted =
    "Harbelle Nexory n’a pas pu démarrer sur cet ordinateur. Réinstallez Harbelle Nexory, puis réessayez.";
const std::string agentMissing =
    "Une partie de Harbelle Nexory manque sur cet ordinateur. Installez Harbelle Nexory, puis réessayez.";
const std::string managerMissing =
    "Harbelle Nexory n’est pas installé correctement sur cet ordinateur. Installez Harbelle Nexory, puis réessayez.";

// Takes an uninstaller data file such as unins000.dat as the sign of an installed program; a
// folder of that name does not count.
bool installedBeside(const std::string& folder) {
    const auto entries = platform::listFolder(folder, "unins???.dat");
    if (!entries) return false;
    for (const auto& entry : *entries)
        if (entry.kind == platform::EntryKind::file) return true;
    return false;
}

// The updater's run repairs the installation; wait until it has stopped.
void runRepair(const RepairPause& pause) {
    auto manager = platform::openServiceManager(svc::managerConnect);
    if (!manager) return;
    auto updater = platform::openService(*manager, names::updaterService, svc::start | svc::queryStatus);
    if (!updater) return;
    const auto started = platform::startService(*updater);
    // An updater already at work is waited for just like one started here.
    if (started != winerr::success && started != winerr::serviceAlreadyRunning) return;
    for (int look = 0; look < repairLooks; ++look) {
        const auto status = platform::queryServiceStatus(*updater);
        // An unreadable status ends the wait as well. The caller learns nothing of the outcome;
        // its second start is the test.
        if (!status || status->currentState == svc::stopped) return;
        if (pause)
            pause(repairStep);
        else
            std::this_thread::sleep_for(repairStep);
    }
}

}  // namespace

void startLoginItem() { startLoginItem(platform::ownProgramPath()); }

void startLoginItem(const std::string& programPath) {
    if (programPath.empty() || programPath.size() > maxProgramPath) return;
    const auto slash = programPath.rfind('\\');
    if (slash == std::string::npos) return;
    // A copy run from any other folder leaves the login entry as it is.
    if (!installedBeside(programPath.substr(0, slash))) return;
    auto key = platform::reg::createKey(platform::reg::Root::currentUser, runKeyPath,
                                             platform::reg::keySetValue);
    if (!key) return;
    // The quotes keep a path with spaces in one piece: "C:\Program Files\App\app.exe" --login.
    platform::reg::setString(key->key, runValueName, "\"" + programPath + "\" --login");
}

void stopLoginItem() {
    // Opened, not created: without the key there is no value to delete.
    auto key = platform::reg::openKey(platform::reg::Root::currentUser, runKeyPath,
                                           platform::reg::keySetValue);
    if (key) platform::reg::deleteValue(*key, runValueName);
}

void applyLoginItem() {
    if (markerPresent(noLoginItemFile()))
        stopLoginItem();
    else
        startLoginItem();
}

// False only when the service is known to be absent or stopped. Any doubt, such as a manager that
// cannot be opened or a status that cannot be read, gives true, and so does a service still
// starting.
bool agentServiceState() {
    auto manager = platform::openServiceManager(svc::managerConnect);
    if (!manager) return true;
    auto service = platform::openService(*manager, names::agentService, svc::queryStatus);
    if (!service) return service.error() != winerr::serviceDoesNotExist;
    const auto status = platform::queryServiceStatus(*service);
    return !(status && status->currentState == svc::stopped);
}

const char* agentStartLogWord(const std::string& message) {
    if (message == agentActive) return "running";
    if (message == agentStarted) return "started";
    if (message == needsRights) return "refused for lack of rights";
    if (message == stillNotStarted) return "not started after the repair";
    if (message == agentMissing) return "service missing";
    if (message == managerMissing) return "service manager missing";
    return "unknown";
}

// Returns the sentence for the user. An agent found running is left alone, and "started" means
// that Windows accepted the start, not that the agent already answers.
std::string startAgentService(const RepairPause& pause) {
    {
        // The block ends these objects before the repair. Windows removes a deleted service only
        // once its handles are closed, so handles kept here could hold up a repair that replaces
        // the service.
        auto manager = platform::openServiceManager(svc::managerConnect);
        if (!manager) return managerMissing;
        auto service = platform::openService(*manager, names::agentService, svc::start | svc::queryStatus);
        if (!service) return agentMissing;
        if (const auto status = platform::queryServiceStatus(*service); status && status->currentState == svc::running)
            return agentActive;
        const auto started = platform::startService(*service);
        // Already running can still come back here, when the service was starting at the time of
        // the query or was started by another since.
        if (started == winerr::success || started == winerr::serviceAlreadyRunning) return agentStarted;
        // Without the right to start the agent no repair is tried; the user is asked to grant it
        // instead.
        if (started == winerr::accessDenied) return needsRights;
    }
    runRepair(pause);
    // Opened afresh, since the repair may have installed the service anew. From here on every
    // failure gives the same message, and no second repair follows.
    auto manager = platform::openServiceManager(svc::managerConnect);
    if (!manager) return stillNotStarted;
    auto service = platform::openService(*manager, names::agentService, svc::start | svc::queryStatus);
    if (!service) return stillNotStarted;
    const auto started = platform::startService(*service);
    return started == winerr::success || started == winerr::serviceAlreadyRunning ? agentStarted : stillNotStarted;
}

}  // namespace torva::nexory

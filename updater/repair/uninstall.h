#pragma once
// The "--uninstall" verb: removes the services, the "Updates" tree, program
// copies left by updates, the users' start-at-login entries, the font
// licences, former uninstallers and two per-user items of the application.
// The program files, the installation folder and the uninstall key stay.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/security/machine_lock.h"
#include "platform/services/service_manager.h"
#include "updater/programs/program_update.h"
#include "updater/base/service_names.h"
#include "updater/base/updater_lock.h"

namespace torva::nexory::updates {

struct UserProfile {
    std::string sid;
    std::string folder;  // environment strings expanded
};

struct UninstallEnvironment {
    std::string installFolder;                         // empty: the updater's own folder
    std::chrono::milliseconds lockWait = runLockWait;
    platform::MachineLock::Sleep lockSleep;           // empty: a real sleep
    UpdateSeams seams;                                 // the pauses of a service stop
};

// The exit code (0, 1, 10, 13, 15) and the lines to print.
std::pair<int, std::vector<std::string>> uninstallMain(const UninstallEnvironment& environment);

std::vector<std::string> uninstallAll(std::string_view installFolder, std::string_view updatesFolder,
                                      const ServiceNames& names, bool& success, const UpdateSeams& seams);

void addUninstallLine(std::vector<std::string>& lines, bool& success, std::string_view area, std::string_view result);

void removeService(const platform::ServiceManagerHandle& manager, std::string_view serviceName, std::string_view area,
                   bool stopFirst, std::vector<std::string>& lines, bool& success, const UpdateSeams& seams);

// The start command of the application at login, as the Run value holds it.
std::string loginCommand(std::string_view installFolder);
// Deletes that value from the Run key of every user hive loaded now.
int removeLoginEntries(std::string_view installFolder);

std::vector<UserProfile> userProfiles();

}  // namespace torva::nexory::updates

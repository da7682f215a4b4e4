#include "updater/repair/uninstall.h"


#include "common/names/names.h"
#include "common/packages/update_package.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "updater/programs/agent_update.h"
#include "updater/base/folder_protection.h"
#include "updater/repair/internal/font_licences.h"
#include "updater/base/held_file.h"
#include "updater/base/install_folder.h"
#include "updater/repair/internal/old_uninstallers.h"
#include "updater/programs/program_copies.h"
#include "platform/base/win_text.h"

namespace torva::nexory::updates {

namespace reg = platform::reg;

namespace {

constexpr std::uint32_t maxUserHives = 4096;
constexpr std::size_t maxProfiles = 256;
constexpr std::uint32_t nameBuffer = 256;
constexpr std::uint32_t runValueBuffer = 2046;
constexpr std::uint32_t profilePathBuffer = 2046;
constexpr std::size_t expandedPathLimit = 1024;  // characters, terminator included
constexpr const char* runKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* loginValue = "Harbelle Nexory";

bool isUserSid(std::string_view name) {
    return name.size() > 8 && (name.starts_with("S-1-5-21-") || name.starts_with("S-1-12-1-"));
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

void removeLeftover(const std::string& path, std::vector<std::string>& lines, bool& success) {
    platform::setReadOnly(path, false);
    addUninstallLine(lines, success, "leftover", platform::deleteFile(path) == 0 ? "removed" : "failed");
}

}  // namespace

void addUninstallLine(std::vector<std::string>& lines, bool& success, std::string_view area, std::string_view result) {
    lines.push_back("uninstall " + std::string(area) + " " + std::string(result));
    if (result == "failed") success = false;
}

void removeService(const platform::ServiceManagerHandle& manager, std::string_view serviceName, std::string_view area,
                   bool stopFirst, std::vector<std::string>& lines, bool& success, const UpdateSeams& seams) {
    namespace svc = platform::svc;
    const std::uint32_t rights = svc::deleteRight | (stopFirst ? svc::stop | svc::queryStatus : 0u);
    auto service = platform::openService(manager, serviceName, rights);
    if (!service) {
        addUninstallLine(lines, success, area,
                         service.error() == platform::winerr::serviceDoesNotExist ? "absent" : "failed");
        return;
    }
    const bool stopped = !stopFirst || stopService(*service, seams);
    const auto rc = platform::deleteService(*service);  // also when the stop failed: it goes when it ends
    const bool deleted = rc == 0 || rc == platform::winerr::serviceMarkedForDelete;
    addUninstallLine(lines, success, area, stopped && deleted ? "removed" : "failed");
}

std::string loginCommand(std::string_view installFolder) {
    return "\"" + std::string(installFolder) + "\\" + names::applicationProgram + "\" --login";
}

int removeLoginEntries(std::string_view installFolder) {
    const std::string command = loginCommand(installFolder);
    auto users = reg::openKey(reg::Root::users, "", reg::keyEnumerateSubKeys);
    if (!users) return 0;
    int removed = 0;
    for (std::uint32_t index = 0; index < maxUserHives; ++index) {
        const auto name = reg::enumKey(*users, index, nameBuffer);
        if (!name) break;
        if (!isUserSid(*name) || name->size() > 207 || endsWith(*name, "_Classes")) continue;
        auto run = reg::openKey(reg::Root::users, *name + runKey, reg::keyQueryValue | reg::keySetValue);
        if (!run) continue;
        const auto value = reg::getString(*run, loginValue, runValueBuffer);
        if (value && platform::equalsOrdinalIgnoringCase(*value, command) && reg::deleteValue(*run, loginValue) == 0) ++removed;
    }
    return removed;
}

std::vector<UserProfile> userProfiles() {
    std::vector<UserProfile> profiles;
    auto list = reg::openKey(reg::Root::localMachine, reg::profileListKey,
                             reg::keyEnumerateSubKeys | reg::keyQueryValue | reg::wow64Key64);
    if (!list) return profiles;
    for (std::uint32_t index = 0; profiles.size() < maxProfiles; ++index) {
        const auto name = reg::enumKey(*list, index, nameBuffer);
        if (!name) break;
        if (!isUserSid(*name)) continue;
        auto key = reg::openKey(*list, *name, reg::keyQueryValue | reg::wow64Key64);
        if (!key) continue;
        const auto path = reg::getString(*key, "ProfileImagePath", profilePathBuffer,
                                         reg::rrfSz | reg::rrfExpandSz | reg::rrfNoExpand);
        if (!path) continue;
        const std::string expanded = reg::expandEnvironmentStrings(*path);
        const std::size_t needed = reg::utf16Length(expanded) + 1;
        if (needed >= 1 && needed <= expandedPathLimit) profiles.push_back({*name, expanded});
    }
    return profiles;
}

std::vector<std::string> uninstallAll(std::string_view installFolder, std::string_view updatesFolder,
                                      const ServiceNames& names, bool& success, const UpdateSeams& seams) {
    std::vector<std::string> lines;
    success = true;
    if (auto manager = platform::openServiceManager(platform::svc::managerConnect); !manager) {
        addUninstallLine(lines, success, "services", "failed");
    } else {
        removeService(*manager, names.agent, "service-agent", true, lines, success, seams);
        removeService(*manager, names.updater, "service-updater", false, lines, success, seams);
    }

    if (updatesFolder.empty())
        addUninstallLine(lines, success, "updates-folder", "failed");
    else
        addUninstallLine(lines, success, "updates-folder",
                         removeTree(std::string(updatesFolder), 0, std::nullopt) ? "removed" : "failed");

    for (const std::string_view program : {applicationProgramName, agentProgramName, updaterProgramName}) {
        for (const auto& copy : listPrevious(installFolder, program)) removeLeftover(copy.path, lines, success);
        const std::string update = std::string(installFolder) + "\\" + updateFileName(program);
        if (isRegularFile(update)) removeLeftover(update, lines, success);
    }

    addUninstallLine(lines, success, "login-entries", "removed " + std::to_string(removeLoginEntries(installFolder)));
    addUninstallLine(lines, success, "font-licences", removeFontLicences(installFolder));
    lines.push_back("uninstall old-uninstallers " + repairOldUninstallers(names.uninstallKey, installFolder));

    bool userItemsGone = true;
    for (const auto& profile : userProfiles()) {
        userItemsGone &= removeTreeSafely(profile.folder, {"AppData", "Local", "TORVA", "Nexory", "Removed", "legacy"});
        userItemsGone &= removeTreeSafely(profile.folder, {"AppData", "Roaming", names::roamingDataFolderName, "migration.json"});
    }
    addUninstallLine(lines, success, "user-copies", userItemsGone ? "removed" : "refused-link-or-busy");
    return lines;
}

std::pair<int, std::vector<std::string>> uninstallMain(const UninstallEnvironment& environment) {
    const std::string folder = environment.installFolder.empty() ? installFolder() : environment.installFolder;
    if (folder.empty() || !isAdminOnly(folder)) return {10, {}};
    const ServiceNames names;
    const UpdaterLock lock(names.updater, environment.lockWait, environment.lockSleep);
    if (!lock.acquired()) {
        if (lock.hasMutex()) return {13, {"uninstall busy"}};
        return {15, {"uninstall lock"}};
    }
    bool success = true;
    auto lines = uninstallAll(folder, folder + "\\Updates", names, success, environment.seams);
    return {success ? 0 : 1, std::move(lines)};
}

}  // namespace torva::nexory::updates

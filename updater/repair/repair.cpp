#include "updater/repair/repair.h"

#include "platform/files/files.h"
#include "platform/security/access_lists.h"
#include "platform/services/service_manager.h"
#include "updater/base/folder_protection.h"
#include "updater/repair/internal/font_licences.h"
#include "updater/repair/internal/old_uninstallers.h"
#include "updater/repair/internal/repair_folders.h"
#include "updater/repair/internal/repair_services.h"
#include "updater/repair/internal/uninstall_entry.h"

namespace torva::nexory::updates {

void addRepairLine(std::vector<std::string>& lines, std::string_view area, std::string_view result) {
    lines.push_back("repair " + std::string(area) + " " + std::string(result));
}

std::vector<std::string> repairInstallation(std::string_view installFolder, std::string_view updatesFolder,
                                            const ServiceNames& names) {
    std::vector<std::string> lines;
    if (auto manager = platform::openServiceManager(platform::svc::managerConnect); !manager) {
        addRepairLine(lines, "services", "failed");
    } else {
        addRepairLine(lines, "service-agent", repairService(*manager, names.agent, agentServiceSettings(names.agent)));
        addRepairLine(lines, "service-updater", repairService(*manager, names.updater, updaterServiceSettings()));
    }

    const std::string updates(updatesFolder);
    const auto info = updates.empty() ? platform::Result<platform::FileInfo>::failure(platform::winerr::pathNotFound)
                                      : platform::fileInfo(updates);
    if (!info || info->kind != platform::EntryKind::folder) {
        addRepairLine(lines, "acl-updates", "refused-folder");
    } else {
        addRepairLine(lines, "acl-updates", setFolderAcl(updates, platform::presets::updatesTree));
        for (const auto& [area, result] : repairPendingFolder(updates + "\\pending")) addRepairLine(lines, area, result);
        addRepairLine(lines, "acl-grants", repairGrantsFolder(updates + "\\authorized", names.agent));
        for (const auto& [area, result] : repairLegacyStoreAcl(updates)) addRepairLine(lines, area, result);
    }

    for (auto& line : repairUninstallEntry(names.uninstallKey, installFolder)) lines.push_back(std::move(line));
    addRepairLine(lines, "old-uninstallers", repairOldUninstallers(names.uninstallKey, installFolder));
    addRepairLine(lines, "font-licences", repairFontLicences(installFolder));
    const unsigned location = checkLocation(installFolder);
    addRepairLine(lines, "location", location == 0 ? "unchanged" : "unprotected-" + std::to_string(location));
    return lines;
}

}  // namespace torva::nexory::updates

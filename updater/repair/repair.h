#pragma once
// Repair of the installation: the two services, the access lists of the
// "Updates" tree, the uninstall entry and the files of the installation
// folder, and a report on the installation folder's protection. One line
// "repair <area> <result>" per area; no step stops the next.
#include <string>
#include <string_view>
#include <vector>

#include "updater/base/service_names.h"

namespace torva::nexory::updates {

std::vector<std::string> repairInstallation(std::string_view installFolder, std::string_view updatesFolder,
                                            const ServiceNames& names);

void addRepairLine(std::vector<std::string>& lines, std::string_view area, std::string_view result);

}  // namespace torva::nexory::updates

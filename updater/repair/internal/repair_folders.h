#pragma once
// Access lists of the "Updates" tree: each folder gets its protected list
// back, links found where a folder belongs are never followed, and objects
// of untrusted owners are left alone.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torva::nexory::updates {

using RepairPair = std::pair<std::string, std::string>;  // area, result

// "absent", "refused-link", "refused-owner", "unchanged", "changed" or "failed".
std::string setFolderAcl(std::string_view path, std::string_view sddl);
// For "removed" and "removed\legacy": admin-only folders are left as they are.
std::string repairAclLine(std::string_view path);
// ("acl-pending", r) and, once the marker was looked at, ("acl-keep", r).
std::vector<RepairPair> repairPendingFolder(std::string_view pendingPath);
// "absent", "failed", "bad" or "good".
std::string keepFileState(std::string_view markerPath);
std::string repairGrantsFolder(std::string_view authorizedPath, std::string_view agentServiceName);
std::string grantsFolderSddl(std::string_view sid);
// ("acl-removed", r) then ("acl-legacy", r).
std::vector<RepairPair> repairLegacyStoreAcl(std::string_view updatesFolder);

}  // namespace torva::nexory::updates

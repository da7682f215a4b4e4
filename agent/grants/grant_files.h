#pragma once
// Grant files for the updater: written into the "authorized" folder beside
// the programs under a temporary name, then renamed, never over another file.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "agent/account/account_view.h"
#include "agent/catalogue/catalogue_state.h"
#include "agent/pipe/peer_process.h"
#include "common/grants/grant.h"
#include "common/tvrc/tvrc_types.h"
#include "platform/files/files.h"

namespace torva::nexory {

enum class GrantWrite { written = 0, folderNotReady = 1, failed = 2 };

// <folder of the program>\Updates\authorized; empty for an empty path.
std::string grantsFolderOf(const std::string& programPath);
// The "authorized" folder beside the agent's own program, empty when it
// cannot be named.
std::string grantsFolder();

// Stamps the grant's issued time (Unix seconds now) and writes it.
GrantWrite writeGrant(const std::string& folder, updates::grant::Grant& grant);

// The deliveryGrant request: the grant asked for checked against the
// catalogue's manifests, then written into the folder `folder` names.
Reply handleDeliveryGrant(const CatalogueState& catalogue, const AccountView& account,
                          const std::function<std::string()>& folder, std::span<const std::uint8_t> payload,
                          PeerRole role);

}  // namespace torva::nexory

#pragma once
// The plug-in request pass of one updater run's pass: install, older and
// remove requests of the pending folder, each answered by one outcome line.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/grants/grant.h"
#include "common/plugin_engine/plugin_engine.h"
#include "updater/requests/pending_folder.h"

namespace torva::nexory::plugins {

namespace grant = updates::grant;
using updates::PendingFolder;
using updates::TakenFile;
using GrantLookup = grant::Lookup;
// Purges the removed store of folders older than 30 days.
using RemovedStorePurge = std::function<void(std::string_view removedFolder)>;

inline constexpr std::size_t installRequestsPerPass = 16;
inline constexpr std::size_t olderRequestsPerPass = 64;
inline constexpr std::size_t removeRequestsPerPass = 64;

// Install answers first, then older, then remove answers. Install and
// remove requests count toward their kind's limit only when a grant of their
// name stands for them; names are taken in turn by owner. Requests beyond a
// kind's limit are taken unread (deleted) and answered by no line.
// The requests are those of PendingFolder::requestNames: other names are
// removed and count toward no limit (see pending_folder.h, also for the
// temporary names left to their writers). An install request uses up only
// the grant that fits its bytes; grants of its name that do not fit stay.
std::vector<std::string> applyPluginRequests(PendingFolder& pending, std::string_view installFolder,
                                             std::string_view removedFolder, const GrantLookup& grantLookup,
                                             const EngineSeams& seams, const RemovedStorePurge& purgeRemovedStore = {});

}  // namespace torva::nexory::plugins

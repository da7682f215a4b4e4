#pragma once
// The "authorized" folder: grants the agent wrote, checked when read and
// consumed (deleted) when used; and the purge of old removal folders.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/grants/grant.h"
#include "updater/base/updater_paths.h"

namespace torva::nexory::updates {

inline constexpr std::size_t maxGrantScanEntries = 256;
inline constexpr std::int64_t strayFileSeconds = 600;
inline constexpr std::int64_t removedStoreSeconds = 2592000;  // 30 days

class GrantsFolder {
public:
    GrantsFolder(const std::string& authorizedPath, const std::string& agentServiceName,
                 UnixClock clock = systemUnixNow);

    bool usable() const { return usable_; }
    const std::vector<std::pair<std::string, grant::Grant>>& entries() const { return entries_; }

    // The first grant of that kind for the request name (ASCII letters
    // folded), still in its window, that `fits` (empty: any); deleted from
    // disk before it is returned, so it serves once. Grants of the name that
    // do not fit are left for their own request (they still end with their
    // window). None when no such grant exists or it cannot be deleted.
    std::optional<grant::Grant> lookup(grant::Kind kind, const std::string& requestName,
                                       const grant::Fits& fits = {});

private:
    void readEntry(const std::string& path, bool isGrantName, std::int64_t now);

    std::vector<std::pair<std::string, grant::Grant>> entries_;
    bool usable_ = false;
    UnixClock clock_;
};

// What the request passes are given: finds and consumes a grant.
using GrantLookup = grant::Lookup;

// Removes the removal folders created more than 30 days ago; "legacy" stays.
void purgeRemovedStore(const std::string& removedFolder, UnixClock clock = systemUnixNow);

}  // namespace torva::nexory::updates

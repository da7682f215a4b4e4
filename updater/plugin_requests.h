#pragma once
// The plug-in request pass of one updater run's pass: install, older and
// remove requests of the pending folder, each answered by one outcome line.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/plugin_grant.h"

namespace torva::nexory::plugins {

// What taking one request file gave: read whole (content), or not, and
// whether the file is gone from the pending folder.
struct TakenRequest {
    enum class State { absent, read, refused };
    State state = State::absent;
    std::vector<std::uint8_t> content;
    bool deleted = false;
};

// The pass's view of the pending folder: the run's folder reader stands
// behind it (files opened without following links, read and deleted through
// one handle).
class PluginRequestFolder {
public:
    virtual ~PluginRequestFolder() = default;
    virtual std::vector<std::string> list(std::size_t limit) = 0;
    // Reads the file when it holds at most maxBytes, and deletes it.
    virtual TakenRequest take(const std::string& name, std::uint64_t maxBytes) = 0;
};

// Finds and consumes the grant of a kind for a request name (letter case folded).
using GrantLookup = std::function<std::optional<PluginGrant>(GrantKind kind, const std::string& requestName)>;
// Purges the removed store of folders older than 30 days.
using RemovedStorePurge = std::function<void(std::string_view removedFolder)>;

inline constexpr std::size_t installRequestsPerPass = 16;
inline constexpr std::size_t olderRequestsPerPass = 64;
inline constexpr std::size_t removeRequestsPerPass = 64;

// Install answers first, then older, then remove answers. Requests beyond a
// kind's limit are not touched: they stay pending for the next pass or run.
std::vector<std::string> applyPluginRequests(PluginRequestFolder& pending, std::string_view installFolder,
                                             std::string_view removedFolder, const GrantLookup& grantLookup,
                                             const RemovedStorePurge& purgeRemovedStore = {});

}  // namespace torva::nexory::plugins

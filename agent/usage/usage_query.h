#pragma once
// The usage count request: "usage/1 read -", "usage/1 read <day>" or
// "usage/1 clear" from the desktop application, for the requesting user.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "agent/pipe/peer_process.h"
#include "agent/usage/usage_counter.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

namespace usage {
inline constexpr std::size_t queryLimit = 64;
std::optional<CountsRequest> parseQuery(std::span<const std::uint8_t> payload);
}  // namespace usage

// Runs outside the request mutex: the counter serialises the work itself.
Reply handleUsageQuery(const std::shared_ptr<usage::Counter>& counter, std::span<const std::uint8_t> payload,
                       PeerRole role, const std::string& userKey);

}  // namespace torva::nexory

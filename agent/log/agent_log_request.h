#pragma once
// The request outcome line of the agent log, and the agentLog request that
// hands the desktop application the log's tail.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "agent/pipe/peer_process.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

// Bytes of each log file, and of the answer, that the agentLog request reads.
inline constexpr std::size_t agentLogTailLimit = 65536;

// "host", "nexory", or "rejected" for anything else.
const char* roleLogWord(PeerRole role) noexcept;

// "PROGRAMME_" and the image's file name, upper-cased, other bytes "_", at
// most 64 characters; "PROGRAMME_INCONNU" without a file name.
std::string programTag(std::string_view imagePath);

// Writes the outcome line of one request through emitLogLine: none for the
// hello, nor for a pending usageToken answer. `peer` is the client's record
// (its image path names a client that was not recognised). Never throws.
void logRequest(std::uint16_t type, PeerRole role, const Reply& reply, const PeerProcess& peer) noexcept;

// The agentLog request: the well-formed tail of "agent.log.1" then
// "agent.log", for the desktop application only.
Reply readAgentLogTail(std::span<const std::uint8_t> payload, PeerRole role) noexcept;

}  // namespace torva::nexory

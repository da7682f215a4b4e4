#pragma once
// The request entry: what the pipe server hands every request but the hello.
#include <cstdint>
#include <functional>
#include <span>

#include "common/tvrc/tvrc.h"

#include "agent/pipe/peer_process.h"

namespace torva::nexory {

// Called as entry(type, payload, role); may throw (the server then answers
// internalError).
using RequestEntry = std::function<Reply(MessageType, std::span<const std::uint8_t>, PeerRole)>;

// The agent's answer to a request no handler serves: the role gate's refusals
// (integrityFailure for an unrecognised role, protocolError for an oversized
// payload, denied for everything else), each with the agent version.
Reply unservedRequest(MessageType type, std::span<const std::uint8_t> payload, PeerRole role);

}  // namespace torva::nexory

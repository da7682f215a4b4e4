#pragma once
// The agent's one service object: the state the request handlers share,
// behind its private implementation.
#include <cstdint>
#include <memory>
#include <span>

#include "agent/pipe/peer_process.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

class AgentService {
public:
    struct Impl;

    AgentService();
    ~AgentService();
    AgentService(const AgentService&) = delete;
    AgentService& operator=(const AgentService&) = delete;

    // The role gate and the request switch, with the log fields filled in.
    Reply handle(MessageType type, std::span<const std::uint8_t> payload, PeerRole role);

    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace torva::nexory

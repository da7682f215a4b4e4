#pragma once
// The request dispatcher: every request but the version hello comes here with
// the client's role and process record. One request mutex serialises request
// handling, except the usage count request, the reading part of agentLog and
// the catalogue's exchange with the store (read with the mutex released, its
// pages then kept under it).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "agent/service/agent_service.h"
#include "agent/pipe/host_registry.h"
#include "agent/pipe/peer_process.h"
#include "agent/pipe/request_entry.h"
#include "agent/usage/usage_counter.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

// When set, a signed-in account answer carries "NEXORY_UPDATE_REQUIRED".
extern std::atomic<bool> updateRequired;

// Shared by every request for the agent's whole run.
struct DispatchContext {
    std::shared_ptr<AgentService> service;
    std::shared_ptr<HostRegistry> hosts;
    std::mutex requestMutex;
    std::shared_ptr<usage::Counter> usage;  // may be absent
};

// Answers one request of a client whose role and record the pipe server
// found. An exception from a handler leaves it (the server answers
// internalError); the request mutex is released on the way out.
Reply dispatchRequest(DispatchContext& context, MessageType type, std::span<const std::uint8_t> payload,
                      PeerRole role, const PeerProcess& peer);

// The pipe server's entry for a context: each request with the record of
// the client whose request the calling thread handles (currentPeer).
RequestEntry makeDispatchEntry(std::shared_ptr<DispatchContext> context);

}  // namespace torva::nexory

#pragma once
// The desktop application's client of the agent: one connection per call,
// the agent's identity checked before anything is sent, the version hello,
// then the request and its reply. Never throws: every failure is a Reply.
#include <atomic>
#include <cstdint>
#include <vector>

#include "common/tvrc/agent_pipe_trust.h"
#include "common/tvrc/tvrc.h"
#include "platform/pipes/local_pipe.h"

namespace torva::nexory {

// Blocks the calling thread for at most about timeoutMs (connecting
// included); a set cancel flag ends it within 40 ms (50 ms while connecting)
// with agentMissing. While the pipe is missing it waits for it only as long
// as the agent's service may still bring it: a service the service manager
// reports stopped or absent (after a 2 s grace for one being started again)
// ends the call with agentMissing.
Reply agentRequest(MessageType type, std::vector<std::uint8_t> payload, int timeoutMs,
                   const std::atomic<bool>* cancel = nullptr);

// A default Reply with the status and the status's text as its code.
Reply agentFailure(ReplyStatus status);
// The pipe broke during an exchange: timeout with the code "AGENT_INTERRUPTED".
Reply agentInterrupted();

}  // namespace torva::nexory

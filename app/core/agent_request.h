#pragma once
// The desktop application's client of the agent: the agent's identity
// checked before anything is sent, the version hello, then the request and
// its reply; one connection per call, or one for a series of calls. Never
// throws: every failure is a Reply.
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

// One connection to the agent carrying several requests in turn: the
// agent's identity is checked and the hello sent once, when it opens, rather
// than for every request. Each request as agentRequest's, with its own
// deadline. A request whose exchange did not end with its own answer closes
// the connection (a late answer must never be read as the next one's); the
// next request opens a new one. When the agent let the connection go while
// it was idle (the request could not even be written), the request goes on
// a new connection: nothing of it reached the agent. Not for several threads.
class AgentConnection {
public:
    AgentConnection() = default;
    ~AgentConnection();  // close()
    AgentConnection(const AgentConnection&) = delete;
    AgentConnection& operator=(const AgentConnection&) = delete;
    AgentConnection(AgentConnection&&) = default;
    AgentConnection& operator=(AgentConnection&&) = default;

    Reply request(MessageType type, std::vector<std::uint8_t> payload, int timeoutMs,
                  const std::atomic<bool>* cancel = nullptr);
    void close();
    // Connections opened so far.
    int opened() const { return opened_; }

private:
    platform::PipeConnection pipe_;
    int opened_ = 0;
};

// A default Reply with the status and the status's text as its code.
Reply agentFailure(ReplyStatus status);
// The pipe broke during an exchange: timeout with the code "AGENT_INTERRUPTED".
Reply agentInterrupted();

}  // namespace torva::nexory

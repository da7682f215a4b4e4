#pragma once
// One series of installation link attempts with the agent, run on its own
// thread by the application update side, which owns the series' flags: up
// to 20 requests, each "pending" answer waited out 1500 ms, then one log
// line, and the "installation-linked" marker written when the agent linked
// this installation (or said the link is refused for good).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

struct LinkSeries {
    std::atomic<bool> stop{false};
    std::atomic<bool> inProgress{false};
};

struct LinkRequest {
    std::vector<std::uint8_t> payload;
    std::string markerText;  // written, with CR LF, into the marker
    std::string markerFile;  // Windows-form path of "installation-linked"
    // agentRequest when empty; the wait between pending answers otherwise a sleep.
    std::function<Reply(MessageType, std::vector<std::uint8_t>, int deadlineMs, const std::atomic<bool>*)> agent;
    std::function<void(std::chrono::milliseconds)> wait;
};

// The thread body; clears `inProgress` whatever happens.
void linkInstallation(LinkSeries& series, LinkRequest request);

}  // namespace torva::nexory

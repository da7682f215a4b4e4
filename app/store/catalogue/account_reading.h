#pragma once
// One reading of the account and the catalogue through the agent, as the
// reading's worker hands it to the message thread.
#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/store/catalogue/session.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

struct AccountReading {
    Reply reply;                          // the account answer that decides the reading
    std::vector<ui::ProductState> products;  // the agent's order, at most 500
    juce::String message;                 // about the catalogue
    juce::String displayName;
    juce::String origin;                  // the store site origin of the answer
    bool available = true;
    bool canPreviewPreparation = false;
    bool sessionEnded = false;            // "ACCOUNT_SESSION_ENDED"
    juce::var appearance, appearanceDraft;  // checked, or void
    MessageType request = MessageType::accountStatus;
    bool quiet = false;
    bool limited = false;                 // the agent refused to refresh this often
    int retryAfter = -1;                  // seconds the store asked to wait before the next reading, -1 when none
    bool complete = false;                // the pages were read to their end
    bool agentLost = false;               // a page found no agent (it stopped mid-reading)
    bool isCreator = false;
    // Why the closing status check did not reach the agent: "interrupted",
    // "timeout", "missing", "internal", "protocol"; null when it did.
    const char* cause = nullptr;
};

// An account request waiting for the running reading to end. Its payload may
// carry a password or a code: it is zeroed whatever happens to the request.
struct QueuedRequest {
    MessageType type = MessageType::accountStatus;
    std::vector<std::uint8_t> payload;
};

}  // namespace torva::nexory

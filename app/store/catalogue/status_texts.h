#pragma once
// The sentences the console and the shell show for an agent's reply.
#include <cstdint>

#include <juce_core/juce_core.h>

#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

// The status's sentence in the interface's language; internalError for any
// status without one of its own.
juce::String agentStatusTextNumber(std::uint16_t status);
juce::String agentStatusTextNumber(ReplyStatus status);

// The console's status line for a failed account reading: the saved
// sign-in that can no longer be read, else the status's own sentence.
juce::String vaultMessage(const Reply& reply);

// A failure worth trying again: interrupted, or protocolError, timeout,
// needsNetwork, internalError, pending.
bool isTransient(const Reply& reply);

}  // namespace torva::nexory

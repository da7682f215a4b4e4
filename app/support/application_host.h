#pragma once
// The services the application hands its inbox engine at start-up: the
// agent through the local request client, the HTTPS client, the store
// site, the shared support token, "support-read.txt" in the per-user data
// folder and the program log.
#include <functional>
#include <memory>

#include "app/support/inbox_engine.h"

namespace torva::nexory::inbox {

// True when the text begins with a version of three dot-separated numbers
// (1 to 6 digits each) that is at least 0.2.70: such an agent issues
// support tokens.
bool agentIssuesTokens(const juce::String& agentVersion);

// The host as the application fills it; the token holder comes from the
// help state, reached through the main window (none without one).
Engine::Host applicationHost(std::function<std::shared_ptr<supportsend::Token>()> tokenHolder);

}  // namespace torva::nexory::inbox

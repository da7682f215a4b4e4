#pragma once
// The agent's own request handling, in the bench's process, with one
// delivery in its catalogue: the install benches ask it for grants (and the
// DAW rule's question) as the program would ask the running agent.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <juce_core/juce_core.h>

#include "agent/grants/grant_files.h"
#include "agent/pipe/peer_process.h"
#include "agent/service/agent_service.h"
#include "agent/service/request_dispatcher.h"
#include "support/install_folders.h"

namespace agent_bench {

class GrantingAgent {
public:
    // `delivery`: the installation block the catalogue sells "sonwick" with.
    explicit GrantingAgent(const juce::var& delivery) : context_(std::make_shared<torva::nexory::DispatchContext>()) {
        using namespace torva::nexory;
        AgentServiceSettings settings;
        settings.grantsFolder = [] { return grantsFolderOf(testing_support::installFolder + "\\TorvaNexoryAgent.exe"); };
        settings.account = AccountView{};
        settings.account->signedIn = [] { return true; };
        context_->service = std::make_shared<AgentService>(std::move(settings));
        CatalogueEntry entry{"sonwick", "Sonwick", juce::var(new juce::DynamicObject())};
        entry.product.getDynamicObject()->setProperty("installation", delivery);
        context_->service->catalogueState().normalList.push_back(entry);
        peer_.userSid = "S-1-5-21-1000-2000-3000-1001";
        peer_.imagePath = testing_support::installFolder + "\\TorvaNexory.exe";
    }

    // One request as the signed-in application sends it.
    torva::nexory::Reply ask(torva::nexory::MessageType type, std::span<const std::uint8_t> payload = {}) {
        return torva::nexory::dispatchRequest(*context_, type, payload, torva::nexory::PeerRole::nexory, peer_);
    }

private:
    std::shared_ptr<torva::nexory::DispatchContext> context_;
    torva::nexory::PeerProcess peer_;
};

}  // namespace agent_bench

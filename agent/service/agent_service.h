#pragma once
// The agent's one service object: the state the request handlers share,
// behind its private implementation. What the program and the tests choose
// about it is given once, when it is built.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "agent/account/account_view.h"
#include "agent/base/released_step.h"
#include "agent/catalogue/catalogue_state.h"
#include "agent/pipe/peer_process.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

class AccountSession;

// Every member left empty takes the compiled-in choice.
struct AgentServiceSettings {
    // The store account of the computer; otherwise built from the compiled-in
    // configuration over the hardware vault.
    std::shared_ptr<AccountSession> accountSession;
    // The account as the catalogue and the grants see it; otherwise the
    // session's own view. An empty view means no account session at all.
    std::optional<AccountView> account;
    // The folder the grants are written into; otherwise the "authorized"
    // folder beside the agent's program.
    std::function<std::string()> grantsFolder;
    // The steady clock of the token tasks' limits and result ages.
    std::function<std::chrono::steady_clock::time_point()> steadyClock;
    // Called on a task's own thread once a short-token or installation-link
    // task holds its result (a test waits for it instead of polling).
    std::function<void()> taskFinished;
};

class AgentService {
public:
    explicit AgentService(AgentServiceSettings settings = {});
    ~AgentService();
    AgentService(const AgentService&) = delete;
    AgentService& operator=(const AgentService&) = delete;

    // The role gate and the request switch, with the log fields filled in.
    // A request that reads the store (the catalogue) does so through
    // `released`, which lets the caller's request mutex go meanwhile.
    Reply handle(MessageType type, std::span<const std::uint8_t> payload, PeerRole role,
                 const ReleasedStep& released = {});
    // The deliveryGrant request, which the dispatcher serves apart from the role gate.
    Reply deliveryGrant(std::span<const std::uint8_t> payload, PeerRole role);

    // Test hook: the catalogue as the catalogue query leaves it, for tests
    // that start from given lists or read what a request left behind.
    CatalogueState& catalogueState();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace torva::nexory

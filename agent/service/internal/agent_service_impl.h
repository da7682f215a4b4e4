#pragma once
// The state behind AgentService. Every member is read and written only by
// the thread that holds the request mutex, except the contents of a task
// slot, which its worker writes under the slot's own mutex.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "agent/account/account_view.h"
#include "agent/base/released_step.h"
#include "agent/base/task_slots.h"
#include "agent/catalogue/catalogue_fetch.h"
#include "agent/catalogue/catalogue_state.h"
#include "agent/service/agent_service.h"

namespace torva::nexory {

struct AgentService::Impl {
    explicit Impl(AgentServiceSettings settings);
    ~Impl();

    Reply handle(MessageType type, std::span<const std::uint8_t> payload, PeerRole role,
                 const ReleasedStep& released);
    Reply accountRequest(MessageType type, std::span<const std::uint8_t> payload);
    Reply finishAccountReply(Reply reply, bool subjectWanted);
    Reply catalogQuery(std::span<const std::uint8_t> payload, const ReleasedStep& released);
    // Requests answered with the store's account.
    Reply shortToken(TaskSlots& slots, std::span<const std::uint8_t> payload, PeerRole role);
    Reply usageToken(std::span<const std::uint8_t> payload, PeerRole role);
    Reply installationLink(std::span<const std::uint8_t> payload, PeerRole role);
    void reapTokenSlots();

    std::function<Reply(const std::string& token, const std::string& installationId)> installationLinkTask;
    std::unique_ptr<LinkSlot> linkSlot;
    TaskSlots supportTokens;
    TaskSlots usageTokens;
    CatalogueState catalogue;
    // Held while the store's catalogue is read, with the request mutex
    // released: one reading at a time.
    std::mutex catalogueReading;
    CatalogueSource catalogueSource;
    AccountView account;
    std::function<std::string()> grantsFolder;
    // The store account of the computer; none until the account session is built.
    std::shared_ptr<AccountSession> accountSession;
    bool accountStatusAsked = false;
    std::function<std::chrono::steady_clock::time_point()> steadyClock;
    std::function<void()> taskFinished;
};

}  // namespace torva::nexory

#pragma once
// The state behind AgentService. Every member is read and written only by
// the thread that holds the request mutex, except the contents of a task
// slot, which its worker writes under the slot's own mutex.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "agent/agent_service.h"
#include "agent/task_slots.h"

namespace torva::nexory {

class AccountSession;

struct AgentService::Impl {
    Impl();
    ~Impl();

    Reply handle(MessageType type, std::span<const std::uint8_t> payload, PeerRole role);
    Reply updateQuery(std::span<const std::uint8_t> payload);
    Reply accountRequest(MessageType type, std::span<const std::uint8_t> payload);
    Reply finishAccountReply(Reply reply, bool subjectWanted);
    // Requests answered with the store's account.
    Reply answerCatalogQuery(std::span<const std::uint8_t> payload);
    Reply shortToken(TaskSlots& slots, std::span<const std::uint8_t> payload, PeerRole role);
    Reply usageToken(std::span<const std::uint8_t> payload, PeerRole role);
    Reply installationLink(std::span<const std::uint8_t> payload, PeerRole role);
    void reapTokenSlots();

    std::function<Reply(const std::string& token, const std::string& installationId)> installationLinkTask;
    std::unique_ptr<LinkSlot> linkSlot;
    TaskSlots supportTokens;
    TaskSlots usageTokens;
    bool available = false;
    bool limited = false;
    bool canPreviewPreparation = false;
    bool isCreator = false;
    std::string displayName;
    std::string catalogueIssue;
    // Latest installable version per product, read by the update query.
    std::map<std::string, std::string> latestVersions;
    std::string normalLanguage;
    std::string betaLanguage;
    bool betaAvailable = false;
    // The store account of the computer; none until the account session is built.
    std::shared_ptr<AccountSession> accountSession;
    bool accountStatusAsked = false;
    // The steady clock of the token tasks' limits and result ages.
    std::function<std::chrono::steady_clock::time_point()> steadyClock = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace torva::nexory

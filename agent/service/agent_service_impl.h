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
#include <vector>

#include <juce_core/juce_core.h>

#include "agent/account/account_view.h"
#include "agent/service/agent_service.h"
#include "agent/catalogue/catalogue_fetch.h"
#include "agent/catalogue/catalogue_page.h"
#include "agent/base/task_slots.h"
#include "agent/grants/install_manifest.h"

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
    std::vector<CatalogueEntry> refreshCatalogue(const std::string& language);
    void refreshBetaCatalogue(const std::string& language);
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
    std::vector<CatalogueEntry> normalList;
    std::string normalLanguage;
    std::vector<CatalogueEntry> betaList;
    std::string betaLanguage;
    bool betaAvailable = false;
    juce::var appearance;
    juce::var appearanceDraft;
    // Where the catalogue is read from, and the account session as the
    // catalogue and the grants see it (empty: no session).
    CatalogueSource catalogueSource = defaultCatalogueSource();
    AccountView account;
    // The folder the grants are written into; the "authorized" folder beside
    // the agent's program unless a test names another.
    std::function<std::string()> grantsFolder;
    // The store account of the computer; none until the account session is built.
    std::shared_ptr<AccountSession> accountSession;
    bool accountStatusAsked = false;
    // The steady clock of the token tasks' limits and result ages.
    std::function<std::chrono::steady_clock::time_point()> steadyClock = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace torva::nexory

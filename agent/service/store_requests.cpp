// Requests answered with the store's account: the account steps around the
// account session, the short tokens and the installation link (both on task
// threads that answer "EN_COURS" until they finish).
#include <thread>

#include "agent/account/account_session.h"
#include "common/names/names.h"
#include "agent/service/internal/agent_service_impl.h"
#include "agent/account/installation_link.h"
#include "agent/base/reply_builders.h"
#include "agent/service/request_dispatcher.h"
#include "agent/tokens/short_tokens.h"
#include "agent/base/wipe_text.h"

namespace torva::nexory {
namespace {

Reply notConnected(const Reply& status) {
    return replyWith(status.status == ReplyStatus::ok ? ReplyStatus::needsLogin : status.status,
                     "ACCOUNT_NOT_CONNECTED");
}

}  // namespace

Reply AgentService::Impl::finishAccountReply(Reply reply, bool subjectWanted) {
    if (subjectWanted) {
        const std::string subject = accountSession->subject();
        reply.logAccount = subject.empty() ? "absent" : subject;
    }
    reply.agentVersion = names::version;
    if (reply.affirmative && updateRequired.load()) reply.code = "NEXORY_UPDATE_REQUIRED";
    return reply;
}

Reply AgentService::Impl::accountRequest(MessageType type, std::span<const std::uint8_t> payload) {
    if (!accountSession) return errorReply(ReplyStatus::protocolError, "ACCOUNT_API_REQUIRED");
    if ((type == MessageType::accountStatus || type == MessageType::accountLogout) && !payload.empty())
        return errorReply(ReplyStatus::protocolError, "");

    if (type == MessageType::accountStatus) {
        const bool subjectWanted = !accountStatusAsked;
        accountStatusAsked = true;
        return finishAccountReply(accountSession->status(), subjectWanted);
    }
    if (type == MessageType::accountLogin) {
        if (accountSession->status().affirmative)
            return finishAccountReply(errorReply(ReplyStatus::denied, "ACCOUNT_ALREADY_CONNECTED"), true);
        Reply reply = accountSession->login(payload);
        if (reply.affirmative) {
            // Nothing fetched for an earlier account may be handed out: a
            // session that ended on its own left that account's lists behind,
            // and grants are checked against them.
            reapTokenSlots();
            forgetAccountLists(catalogue);
            catalogue.betaAvailable = false;
        }
        return finishAccountReply(std::move(reply), true);
    }
    reapTokenSlots();
    forgetAccountLists(catalogue);
    catalogue.betaAvailable = false;
    catalogue.available = false;
    catalogue.canPreviewPreparation = false;
    catalogue.isCreator = false;
    catalogue.displayName.clear();
    catalogue.appearance = juce::var();
    catalogue.appearanceDraft = juce::var();
    return finishAccountReply(accountSession->logout(), false);
}

Reply AgentService::Impl::shortToken(TaskSlots& slots, std::span<const std::uint8_t> payload, PeerRole role) {
    if (role != PeerRole::nexory) return replyWith(ReplyStatus::denied, "NEXORY_NOT_RECOGNISED");
    if (!payload.empty()) return errorReply(ReplyStatus::protocolError, "");
    if (!accountSession) return replyWith(ReplyStatus::protocolError, "ACCOUNT_API_REQUIRED");
    const auto now = steadyClock();

    if (slots.current) {
        if (!slots.current->isFinished()) return replyWith(ReplyStatus::pending, "EN_COURS");
        if (slots.current->worker.joinable()) slots.current->worker.join();
        Reply result;
        std::chrono::steady_clock::time_point finishedAt;
        {
            std::lock_guard lock(slots.current->mutex);
            result = *slots.current->result;
            finishedAt = slots.current->finishedAt;
        }
        slots.current.reset();
        if (now - finishedAt <= tokenResultLifetime && accountSession->quickStatus().affirmative) return result;
    }

    const Reply status = accountSession->quickStatus();
    if (!status.affirmative) return notConnected(status);
    while (!slots.starts.empty() && now - slots.starts.front() > tokenStartWindow) slots.starts.pop_front();
    if (slots.starts.size() >= tokenStartsPerWindow || slots.setAside.size() > mostSetAsideSlots)
        return replyWith(ReplyStatus::denied, slots.limitCode);
    std::string token = accountSession->accessToken();
    if (token.empty()) return replyWith(ReplyStatus::needsLogin, "ACCOUNT_NOT_CONNECTED");

    slots.starts.push_back(now);
    auto slot = std::make_unique<TaskSlot>();
    slot->token = token;
    wipeText(token);
    TaskSlot* raw = slot.get();
    slot->worker = std::thread([raw, task = slots.task, code = slots.interruptedCode, clock = steadyClock,
                                finished = taskFinished] {
        runShortTokenTask(*raw, task, code, clock);
        if (finished) finished();
    });
    slots.current = std::move(slot);
    return replyWith(ReplyStatus::pending, "EN_COURS");
}

Reply AgentService::Impl::usageToken(std::span<const std::uint8_t> payload, PeerRole role) {
    Reply reply = shortToken(usageTokens, payload, role);
    if (reply.status == ReplyStatus::ok && accountSession) reply.account = accountSession->quickStatus().account;
    return reply;
}

Reply AgentService::Impl::installationLink(std::span<const std::uint8_t> payload, PeerRole role) {
    if (role != PeerRole::nexory) return replyWith(ReplyStatus::denied, "NEXORY_NOT_RECOGNISED");
    if (!accountSession) return replyWith(ReplyStatus::protocolError, "ACCOUNT_API_REQUIRED");
    const std::string installationId(payload.begin(), payload.end());
    if (!isInstallationId(installationId)) return replyWith(ReplyStatus::protocolError, "LINK_REFUSED");

    if (linkSlot) {
        bool finished = false;
        {
            std::lock_guard lock(linkSlot->mutex);
            finished = linkSlot->result.has_value();
        }
        if (!finished) return replyWith(ReplyStatus::pending, "EN_COURS");
        if (linkSlot->worker.joinable()) linkSlot->worker.join();
        Reply result;
        {
            std::lock_guard lock(linkSlot->mutex);
            result = *linkSlot->result;
        }
        const bool sameInstallation = linkSlot->installationId == installationId;
        // The result belongs to the account that asked: after a sign-out and
        // another account's sign-in it would tell the wrong account "linked".
        const bool sameAccount = linkSlot->accountSubject == accountSession->subject();
        linkSlot.reset();
        if (sameInstallation && sameAccount && accountSession->quickStatus().affirmative) return result;
    }

    const Reply status = accountSession->quickStatus();
    if (!status.affirmative) return notConnected(status);
    std::string token = accountSession->accessToken();
    if (token.empty()) return replyWith(ReplyStatus::needsLogin, "ACCOUNT_NOT_CONNECTED");

    auto slot = std::make_unique<LinkSlot>();
    slot->token = token;
    slot->installationId = installationId;
    slot->accountSubject = accountSession->subject();
    wipeText(token);
    LinkSlot* raw = slot.get();
    slot->worker = std::thread([raw, task = installationLinkTask, finished = taskFinished] {
        runLinkTask(*raw, task);
        if (finished) finished();
    });
    linkSlot = std::move(slot);
    return replyWith(ReplyStatus::pending, "EN_COURS");
}

}  // namespace torva::nexory

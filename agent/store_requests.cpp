// Requests answered with the store's account. Until the account session and
// the store client serve them, each gets the dispatcher's own answer for a
// request it cannot serve.
#include "agent/agent_service_impl.h"
#include "agent/reply_builders.h"

namespace torva::nexory {

Reply AgentService::Impl::accountRequest(MessageType, std::span<const std::uint8_t>) {
    if (!accountSession) return errorReply(ReplyStatus::protocolError, "ACCOUNT_API_REQUIRED");
    return errorReply(ReplyStatus::denied, "");
}

Reply AgentService::Impl::answerCatalogQuery(std::span<const std::uint8_t>) {
    return errorReply(ReplyStatus::denied, "");
}

Reply AgentService::Impl::shortToken(TaskSlots&, std::span<const std::uint8_t>, PeerRole) {
    return errorReply(ReplyStatus::denied, "");
}

Reply AgentService::Impl::usageToken(std::span<const std::uint8_t> payload, PeerRole role) {
    return shortToken(usageTokens, payload, role);
}

Reply AgentService::Impl::installationLink(std::span<const std::uint8_t>, PeerRole) {
    return errorReply(ReplyStatus::denied, "");
}

}  // namespace torva::nexory

// The role gate: which peer may send which request, and where it goes.
#include "common/names/names.h"
#include "agent/service/internal/agent_service_impl.h"
#include "agent/service/update_query.h"
#include "agent/base/reply_builders.h"
#include "common/tvrc/tvrc_wire.h"

namespace torva::nexory {

Reply AgentService::Impl::handle(MessageType type, std::span<const std::uint8_t> payload, PeerRole role,
                                 const ReleasedStep& released) {
    if (role != PeerRole::host && role != PeerRole::nexory) return errorReply(ReplyStatus::integrityFailure, "");
    if (payload.size() > tvrc::maxPayload) return errorReply(ReplyStatus::protocolError, "");
    // A plug-in in a host program may ask only for update information.
    if (role == PeerRole::host)
        return type == MessageType::updateQuery ? answerUpdateQuery(catalogue, payload) : errorReply(ReplyStatus::denied, "");

    switch (type) {
    case MessageType::catalogQuery: return catalogQuery(payload, released);
    case MessageType::accountStatus:
    case MessageType::accountLogin:
    case MessageType::accountLogout: return accountRequest(type, payload);
    case MessageType::supportToken: {
        Reply reply = shortToken(supportTokens, payload, role);
        reply.agentVersion = names::version;
        return reply;
    }
    case MessageType::usageToken: {
        Reply reply = usageToken(payload, role);
        reply.agentVersion = names::version;
        return reply;
    }
    case MessageType::installationLink: {
        Reply reply = installationLink(payload, role);
        reply.agentVersion = names::version;
        return reply;
    }
    // Served by the dispatcher itself; reaching here is a fault of the caller.
    case MessageType::deliveryGrant: return errorReply(ReplyStatus::protocolError, "GRANT_UNSUPPORTED");
    case MessageType::agentLog: return errorReply(ReplyStatus::protocolError, "AGENT_LOG_UNSUPPORTED");
    default: return errorReply(ReplyStatus::denied, "");
    }
}

}  // namespace torva::nexory

#include "common/names/names.h"
#include "agent/pipe/request_entry.h"

namespace torva::nexory {

Reply unservedRequest(MessageType, std::span<const std::uint8_t> payload, PeerRole role) {
    Reply reply;
    if (role != PeerRole::host && role != PeerRole::nexory)
        reply.status = ReplyStatus::integrityFailure;
    else if (payload.size() > 8388608u)
        reply.status = ReplyStatus::protocolError;
    else
        reply.status = ReplyStatus::denied;
    reply.code = agentStatusText(reply.status);
    reply.agentVersion = names::version;
    return reply;
}

}  // namespace torva::nexory

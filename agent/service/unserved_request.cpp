#include "agent/base/reply_builders.h"
#include "agent/pipe/request_entry.h"

namespace torva::nexory {

Reply unservedRequest(MessageType, std::span<const std::uint8_t> payload, PeerRole role) {
    if (role != PeerRole::host && role != PeerRole::nexory) return errorReply(ReplyStatus::integrityFailure, "");
    if (payload.size() > 8388608u) return errorReply(ReplyStatus::protocolError, "");
    return errorReply(ReplyStatus::denied, "");
}

}  // namespace torva::nexory

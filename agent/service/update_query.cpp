// The update query that plug-ins in host programs send: the latest version
// of their product when it is newer, and their 24 nonce bytes echoed.
#include "agent/service/agent_service_impl.h"
#include "agent/base/reply_builders.h"
#include "agent/log/request_fields.h"
#include "agent/catalogue/version_rules.h"
#include "common/tvrc/tvrc_payloads.h"

namespace torva::nexory {

Reply AgentService::Impl::updateQuery(std::span<const std::uint8_t> payload) {
    tvrc::ProductQuery query;
    if (!tvrc::decodeProductQuery(payload, query) || !isIdentifierUpTo(query.productId, 64))
        return errorReply(ReplyStatus::protocolError, "");
    Reply reply;
    reply.status = ReplyStatus::ok;
    reply.nonce = query.nonce;
    if (const auto latest = latestVersions.find(query.productId);
        latest != latestVersions.end() && isNewerVersion(latest->second, query.version))
        reply.code = latest->second;
    return reply;
}

}  // namespace torva::nexory

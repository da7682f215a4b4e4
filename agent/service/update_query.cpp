#include "agent/service/update_query.h"

#include "agent/base/reply_builders.h"
#include "agent/log/request_fields.h"
#include "common/catalogue/version_rules.h"
#include "common/tvrc/tvrc_payloads.h"

namespace torva::nexory {

Reply answerUpdateQuery(const CatalogueState& catalogue, std::span<const std::uint8_t> payload) {
    tvrc::ProductQuery query;
    if (!tvrc::decodeProductQuery(payload, query) || !isIdentifierUpTo(query.productId, 64))
        return errorReply(ReplyStatus::protocolError, "");
    Reply reply;
    reply.status = ReplyStatus::ok;
    reply.nonce = query.nonce;
    if (const auto latest = catalogue.latestVersions.find(query.productId);
        latest != catalogue.latestVersions.end() && isNewerVersion(latest->second, query.version))
        reply.code = latest->second;
    return reply;
}

}  // namespace torva::nexory

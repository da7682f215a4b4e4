/*
 * Answers a usage count request by checking the peer's role, then the payload, then the user key,
 * and passing the parsed request to the counter. The user comes from the caller's userKey and not
 * from the payload, so a request cannot name another user.
 */
#include "agent/usage/usage_query.h"

#include <string_view>

#include "common/names/names.h"
#include "common/usage/usage_counts.h"

namespace torva::nexory {

// Matches exactly, so a trailing byte after "clear" is refused. "usage/1 read -" leaves "-" as the
// argument and gives an empty since; any other argument must parse as a day key.
std::optional<usage::CountsRequest> usage::parseQuery(std::span<const std::uint8_t> payload) {
    constexpr std::string_view prefix = "usage/1 ";
    if (payload.size() > queryLimit) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view rest = text.substr(prefix.size());
    if (rest == "clear") return CountsRequest{true, {}};
    if (rest.size() < 5 || rest.substr(0, 5) != "read ") return std::nullopt;
    const std::string_view argument = rest.substr(5);
    if (argument == "-") return CountsRequest{false, {}};
    if (::usage::parseDayKey(argument)) return CountsRequest{false, std::string(argument)};
    return std::nullopt;
}

Reply handleUsageQuery(const std::shared_ptr<usage::Counter>& counter, std::span<const std::uint8_t> payload,
                       PeerRole role, const std::string& userKey) {
    Reply reply;
    reply.agentVersion = names::version;
    if (role != PeerRole::nexory) {
        reply.status = ReplyStatus::denied;
        reply.code = "NEXORY_NOT_RECOGNISED";
        return reply;
    }
    const auto request = usage::parseQuery(payload);
    if (!request) {
        reply.status = ReplyStatus::protocolError;
        return reply;
    }
    if (!::usage::isUserKey(userKey)) {
        reply.status = ReplyStatus::denied;
        return reply;
    }
    std::optional<std::string> text;
    try {
        // Without a counter the text stays unset and the reply is internalError, as for a failed
        // query.
        if (counter) text = counter->query(*request, userKey);
    } catch (...) {
        text.reset();
    }
    if (!text) {
        reply.status = ReplyStatus::internalError;
        return reply;
    }
    reply.status = ReplyStatus::ok;
    reply.code = "USAGE_V1";
    // A clear returns an empty text, so its reply is ok without payload or affirmative.
    if (!text->empty()) {
        reply.affirmative = true;
        reply.payload.assign(text->begin(), text->end());
    }
    return reply;
}

}  // namespace torva::nexory

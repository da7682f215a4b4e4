// The update query that plug-ins in host programs send: the latest version
// of their product when it is newer, and their 24 nonce bytes echoed.
#include <array>
#include <optional>

#include "agent/agent_service_impl.h"
#include "agent/reply_builders.h"
#include "agent/request_fields.h"
#include "common/tvrc_payloads.h"

namespace torva::nexory {
namespace {

// One to six dot-separated numbers of one to eight digits; anything from the
// first "+" is ignored; missing numbers count as zero.
std::optional<std::array<std::uint32_t, 6>> versionNumbers(std::string_view text) {
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
    if (text.empty()) return std::nullopt;
    std::array<std::uint32_t, 6> numbers{};
    std::size_t count = 0;
    std::size_t at = 0;
    while (true) {
        std::size_t digits = 0;
        std::uint32_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            if (++digits > 8) return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
            ++at;
        }
        if (digits == 0 || count == 6) return std::nullopt;
        numbers[count++] = value;
        if (at == text.size()) return numbers;
        if (text[at] != '.' || at + 1 == text.size()) return std::nullopt;
        ++at;
    }
}

bool isNewerVersionText(std::string_view candidate, std::string_view installed) {
    const auto a = versionNumbers(candidate);
    const auto b = versionNumbers(installed);
    return a && b && *a > *b;
}

}  // namespace

Reply AgentService::Impl::updateQuery(std::span<const std::uint8_t> payload) {
    tvrc::ProductQuery query;
    if (!tvrc::decodeProductQuery(payload, query) || !isIdentifierUpTo(query.productId, 64))
        return errorReply(ReplyStatus::protocolError, "");
    Reply reply;
    reply.status = ReplyStatus::ok;
    reply.nonce = query.nonce;
    if (const auto latest = latestVersions.find(query.productId);
        latest != latestVersions.end() && isNewerVersionText(latest->second, query.version))
        reply.code = latest->second;
    return reply;
}

}  // namespace torva::nexory

/*
 * Requests a short-lived token from the store and turns the HTTP answer into a Reply. The two thin
 * entry points choose a URL and a TokenKind; requestShortToken posts the signed request and passes
 * the answer to readShortTokenAnswer, which does no I/O and takes the time as an argument. The
 * TokenKind supplies the error codes and the scope the answer must carry, so both tokens share one
 * path. runShortTokenTask wraps a task of this shape and publishes its outcome in a TaskSlot.
 */
#include "agent/tokens/short_tokens.h"

#include <sodium.h>

#include "agent/base/reply_builders.h"
#include "agent/https/answer_limits.h"
#include "agent/https/client_auth.h"
#include "agent/https/server_clock.h"
#include "agent/store/machine_id.h"
#include "agent/store/store_config.h"
#include "agent/base/wipe_text.h"
#include "common/base/json_reader.h"
#include "common/base/json_writer.h"

namespace torva::nexory {
namespace {

constexpr std::int64_t longestTokenLifetime = 900;

// Accepts 1 to 2048 characters from the base64url alphabet plus the dot. These are all ASCII, so
// an accepted token has as many bytes in the payload as it has characters here.
bool isTokenText(const juce::String& text) {
    if (text.isEmpty() || text.length() > 2048) return false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p) {
        const juce::juce_wchar c = *p;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    }
    return true;
}

}  // namespace

const TokenKind supportTokenKind{"support",
                                 "SUPPORT_UNAVAILABLE",
                                 "SUPPORT_UNREACHABLE",
                                 "SUPPORT_RATE_LIMITED",
                                 "SUPPORT_ACCOUNT_REFUSED",
                                 "SUPPORT_ANSWER_INVALID",
                                 "SUPPORT_HTTP_",
                                 true};
const TokenKind usageTokenKind{"usage",
                               "USAGE_UNAVAILABLE",
                               "USAGE_UNREACHABLE",
                               "USAGE_RATE_LIMITED",
                               "USAGE_ACCOUNT_REFUSED",
                               "USAGE_ANSWER_INVALID",
                               "USAGE_HTTP_",
                               true};

Reply requestSupportToken(const std::string& accessToken) {
    return requestShortToken(accessToken, supportTokenUrl(), supportTokenKind);
}

Reply requestUsageToken(const std::string& accessToken) {
    return requestShortToken(accessToken, usageTokenUrl(), usageTokenKind);
}

Reply requestShortToken(const std::string& accessToken, const std::string& endpointUrl, const TokenKind& kind) {
    const std::string url = endpointUrl;
    if (url.empty()) return replyWith(ReplyStatus::needsNetwork, kind.unavailableCode);
    std::string body = "{}";
    if (kind.sendMachineId) {
        // juce::var counts references to the object and frees it with the last one, so the raw new
        // needs no delete.
        auto* object = new juce::DynamicObject();
        object->setProperty("machineId", tvlic::machineId());
        body = compactJson(juce::var(object));
    }
    const SignedJsonRequest request = signedJsonRequest(url, accessToken, body, shortTokenAnswerLimit);
    tvlic::HttpResponse response = signedJsonPostResigning(request);
    return readShortTokenAnswer(response, serverTime(), kind);
}

Reply readShortTokenAnswer(const tvlic::HttpResponse& response, std::int64_t now, const TokenKind& kind) {
    const int status = response.status;
    // Order matters: 501 and 503 must be caught before the 5xx test below, which would report them
    // by number. A 500 falls through to that test and gives SUPPORT_HTTP_500 for a support token.
    if (status == 404 || status == 501 || status == 503) return replyWith(ReplyStatus::needsNetwork, kind.unavailableCode);
    if (status == 429) return replyWith(ReplyStatus::needsNetwork, kind.rateLimitedCode);
    if (status == 401) return replyWith(ReplyStatus::needsLogin, kind.accountRefusedCode);
    if (status >= 500)
        return replyWith(ReplyStatus::needsNetwork, kind.httpCodePrefix + std::to_string(status));
    // Status 0 is a network problem when either flag is set; otherwise the answer itself is
    // refused.
    if (status == 0)
        return response.timedOut || response.noAnswer ? replyWith(ReplyStatus::needsNetwork, kind.unreachableCode)
                                                      : replyWith(ReplyStatus::denied, kind.invalidAnswerCode);
    if (status != 200) return replyWith(ReplyStatus::denied, kind.httpCodePrefix + std::to_string(status));
    if (response.noAnswer) return replyWith(ReplyStatus::needsNetwork, kind.invalidAnswerCode);

    // The checks on the body below share this integrityFailure reply, which keeps a malformed
    // answer apart from a network problem.
    Reply reply = replyWith(ReplyStatus::integrityFailure, kind.invalidAnswerCode);
    const json::Parsed parsed = json::parseStrict(json::utf8View(response.body));
    if (!parsed.ok || parsed.value.getDynamicObject() == nullptr) return reply;
    const juce::var& answer = parsed.value;
    const juce::var token = answer.getProperty("token", {});
    const juce::var scope = answer.getProperty("scope", {});
    const juce::var expiresAt = answer.getProperty("expiresAt", {});
    if (!token.isString() || !isTokenText(token.toString())) return reply;
    // Keeps a token issued for the other kind from being passed on as this one.
    if (!scope.isString() || scope.toString() != kind.scope) return reply;
    if (!(expiresAt.isInt() || expiresAt.isInt64())) return reply;
    const std::int64_t expiry = static_cast<juce::int64>(expiresAt);
    // With now at 1000, expiries from 1001 to 1900 pass; 1000 has already run out and 1901 exceeds
    // the 900 seconds.
    if (!(now < expiry && expiry <= now + longestTokenLifetime)) return reply;

    std::string bytes = token.toString().toStdString();
    Reply ok;
    ok.status = ReplyStatus::ok;
    ok.affirmative = true;
    ok.validUntil = static_cast<std::uint64_t>(expiry);
    ok.payload.assign(bytes.begin(), bytes.end());
    wipeText(bytes);
    return ok;
}

void runShortTokenTask(TaskSlot& slot, const std::function<Reply(const std::string&)>& task,
                       const std::string& interruptedCode, const SteadyClock& clock) {
    Reply result;
    try {
        result = task(slot.token);
    } catch (...) {
        result = replyWith(ReplyStatus::internalError, interruptedCode);
    }
    // Reached after success and after a throw alike, so the slot does not keep the access token
    // once the task has ended.
    wipeText(slot.token);
    // Locked only after the task has returned, so a reader of the slot does not wait for the
    // network.
    std::lock_guard lock(slot.mutex);
    slot.result = std::move(result);
    slot.finishedAt = clock ? clock() : std::chrono::steady_clock::now();
}

}  // namespace torva::nexory

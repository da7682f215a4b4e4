// The account rules a statement must pass, the offline grace, and what other
// requests read from the current statement.
#include <sodium.h>

#include "agent/account/account_session.h"
#include "agent/base/reply_builders.h"
#include "agent/https/server_clock.h"
#include "agent/store/machine_id.h"
#include "agent/https/tvlic_codecs.h"
#include "agent/base/wipe_text.h"
#include "common/tvrc/tvrc_names.h"

namespace torva::nexory {
namespace {

constexpr std::int64_t offlineGrace = 604800;  // seven days after "iat"
// Largest gap between "iat" and "exp" that passesClaimRules accepts, one day in seconds.
constexpr std::int64_t longestLifetime = 86400;

// Adds the account rules to what verifyJwt has already tested. "iat" and "exp" must be present
// here, because verifyJwt lets a missing one through. Both being positive and in order before the
// subtraction keeps it from overflowing. With iat 1000000, exp 1086400 passes and 1086401 fails.
// An "error" member or a textual "product" refuses the statement.
bool passesClaimRules(const tvlic::AccountClaims& claims) {
    return claims.statusIsText && claims.status == "VALID" && !claims.token.empty() && claims.token.size() <= 128 &&
           claims.machineIdIsText && claims.machineId == tvlic::machineId().toStdString() && !claims.email.empty() &&
           claims.email.size() <= 320 && claims.hasIat && claims.hasExp && claims.iat > 0 && claims.iat < claims.exp &&
           claims.exp - claims.iat <= longestLifetime && !claims.hasError && !claims.productIsText;
}

}  // namespace


std::int64_t AccountSession::now() const { return config.clock ? config.clock() : serverTime(); }

// Gives claims only when the signature, the policy and the account rules all hold. With
// expiryTested false, an expired statement still yields its claims, which is how a refresh token
// is taken from it.
std::optional<tvlic::AccountClaims> AccountSession::checkStatementWith(const tvlic::ProductConfig& rules,
                                                                       bool expiryTested) const {
    // The signed-out marker is stored in place of a statement, so it has to read as no statement
    // at all.
    if (statement.empty() || statement == loggedOutMarker || statement.size() > longestStatement) return std::nullopt;
    tvlic::AccountClaims claims = tvlic::verifyJwt(tvlic::jwtPolicyFor(rules), statement, now(), !expiryTested, false);
    if (!claims.valid || !passesClaimRules(claims)) {
        wipeText(claims.token);
        return std::nullopt;
    }
    return claims;
}

std::optional<tvlic::AccountClaims> AccountSession::checkStatement(bool expiryTested) const {
    return checkStatementWith(config, expiryTested);
}

// Checks the held statement against the former keys alone, expiry ignored, so status() can
// exchange it for one signed with a current key. Empty when there are no such keys or the
// statement fails.
std::string AccountSession::legacyRefreshToken() const {
    if (legacyKeys.empty()) return {};
    tvlic::ProductConfig legacy = config;
    legacy.keys = legacyKeys;
    auto claims = checkStatementWith(legacy, false);
    return claims ? std::move(claims->token) : std::string{};
}

// Tries the strict check first. An expired statement is accepted only if the last exchange failed,
// so being offline keeps the account usable while an endpoint that answers does not extend it.
// refreshUnavailable is set only when the grace itself has run out.
std::optional<tvlic::AccountClaims> AccountSession::currentClaims(bool& refreshUnavailable) const {
    refreshUnavailable = false;
    if (auto claims = checkStatement(true)) return claims;
    if (!lastContactFailed) return std::nullopt;
    auto claims = checkStatement(false);
    if (!claims) return std::nullopt;
    // With iat 1000000, the last accepted second is 1604800; at 1604801 the caller is told that a
    // refresh is needed.
    if (now() - claims->iat < offlineGrace + 1) return claims;
    wipeText(claims->token);
    refreshUnavailable = true;
    return std::nullopt;
}

Reply AccountSession::storageErrorReply() const {
    Reply reply = replyWith(ReplyStatus::storageError, storageCode);
    reply.logReason = storageDetail;
    return reply;
}

// Answers from memory alone. A storage failure goes first, since the held statement may then
// differ from the stored one.
Reply AccountSession::localStatus() {
    if (storageFailed) return storageErrorReply();
    bool refreshUnavailable = false;
    auto claims = currentClaims(refreshUnavailable);
    if (refreshUnavailable) return replyWith(ReplyStatus::needsNetwork, "ACCOUNT_REFRESH_UNAVAILABLE");
    if (!claims) return replyWith(ReplyStatus::needsLogin, "");
    Reply reply = replyWith(ReplyStatus::ok, "");
    reply.affirmative = true;
    reply.account = claims->email;
    const std::int64_t t = now();
    // Before "exp" the statement's own end is reported; past it, the claims came through the
    // offline grace, so the end of the grace is given.
    reply.validUntil = static_cast<std::uint64_t>(t < claims->exp ? claims->exp : claims->iat + offlineGrace);
    wipeText(claims->token);
    return reply;
}

Reply AccountSession::quickStatus() {
    ensureLoaded();
    return localStatus();
}

// Does not load the statement itself: until status(), quickStatus() or login() has run, it is
// empty and so is the result.
std::string AccountSession::accessToken() {
    bool refreshUnavailable = false;
    auto claims = currentClaims(refreshUnavailable);
    return claims ? std::move(claims->token) : std::string{};
}

// Reads the payload without checking the signature, so callers must first have had the statement
// accepted by checkStatement. The URL alphabet is turned into plain base64 and padded to a
// multiple of four.
juce::var AccountSession::claimsJson() const {
    const auto first = statement.find('.');
    if (first == std::string::npos) return {};
    const auto second = statement.find('.', first + 1);
    if (second == std::string::npos) return {};
    std::string part = statement.substr(first + 1, second - first - 1);
    for (char& c : part) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (part.size() % 4 != 0) part.push_back('=');
    const auto bytes = tvlic::base64Decode(part);
    if (!bytes) return {};
    const auto object = tvlic::jsonObjectFromBytes(*bytes);
    return object ? *object : juce::var();
}

juce::String AccountSession::displayName() {
    bool refreshUnavailable = false;
    auto claims = currentClaims(refreshUnavailable);
    if (!claims) return {};
    wipeText(claims->token);
    const juce::var name = claimsJson().getProperty("name", {});
    if (!name.isString()) return {};
    const juce::String text = name.toString();
    // A name that is too long or holds control characters is dropped whole, not shortened.
    if (text.length() > 64) return {};
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 32 || *p == 127) return {};
    return text;
}

std::string AccountSession::subject() {
    bool refreshUnavailable = false;
    auto claims = currentClaims(refreshUnavailable);
    if (!claims) return {};
    wipeText(claims->token);
    const juce::var sub = claimsJson().getProperty("sub", {});
    if (!sub.isString()) return {};
    const std::string text = sub.toString().toStdString();
    // Only 1 to 64 ASCII letters, digits and hyphens pass; anything else reads as no subject.
    if (text.empty() || text.size() > 64) return {};
    for (const char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return {};
    return text;
}

}  // namespace torva::nexory

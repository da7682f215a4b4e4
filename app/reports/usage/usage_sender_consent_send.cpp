// Telling the store about an answer, with the short usage token the agent
// hands out for the account circuit.
#include "app/core/server_error_code.h"
#include "app/reports/usage/usage_ids.h"
#include "app/reports/usage/usage_sender.h"
#include "common/tvrc/tvrc_wipe.h"

namespace torva::nexory::usage {
namespace {

constexpr const char* consentPath = "/api/v2/nexory/usage/consent";
constexpr std::uint64_t answerLimit = 4096;

// Accepts 1 to 2048 characters from letters, digits, dot, underscore and hyphen. Spaces, line
// breaks and quotes fail, so a token that passes here can go into a request header as it stands.
bool isTokenText(const std::string& token) {
    if (token.empty() || token.size() > 2048) return false;
    for (char c : token)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

}  // namespace

// The fields go between the quotes without escaping, so text, lang and usageId must hold no quote,
// backslash or control character.
std::string consentBody(const ConsentRecord& record) {
    return "{\"v\":1,\"choice\":\"" + std::string(record.yes ? "yes" : "no") + "\",\"text\":\"" + record.text +
           "\",\"lang\":\"" + record.lang + "\",\"usageId\":\"" + record.usageId + "\"}";
}

// Shared by the consent message and the day batches. An empty token marks the request anonymous,
// and the address of stopping_ goes along so that a stop can reach a request in progress.
supportsend::Answer Sender::post(const std::string& path, const std::string& body, const std::string& token) {
    supportsend::Body content{"application/json", body, path};
    supporthttp::Request request;
    request.method = "POST";
    request.url = serverBase_ + path;
    request.bearerToken = token;
    request.body = &content;
    request.answerLimit = answerLimit;
    request.anonymous = token.empty();
    supportsend::Answer answer = post_(request, &stopping_);
    // Only the copy inside the request is wiped; the caller's token stays usable for a second post
    // in the same pass.
    tvrc::wipeBytes(request.bearerToken);
    return answer;
}

// sendDays makes one holder per pass and uses it for both the consent and the days, so one agent
// call can serve both.
bool Sender::fetchToken(const Tick& tick, TokenHolder& holder, std::int64_t now) {
    if (!holder.token.empty()) return true;
    if (holder.tried) return false;
    // Set before the call, so a failure while sending the consent is not followed by a second
    // agent call for the days in that pass.
    holder.tried = true;
    if (!tick.agentToken) return false;
    TokenAnswer answer = tick.agentToken(&stopping_);
    if (answer.status == 0) {
        const std::string counted = isAccountId(tick.accountId) ? tick.accountId : std::string();
        // A token for account B must not carry what was counted for account A. Both kinds of
        // sending are put off for 60 seconds, and failures_ is left alone.
        if (usage::accountId(juce::String::fromUTF8(answer.account.c_str())) != counted) {
            nextAttempt_ = now + 60;
            consentNextAttempt_ = now + 60;
            log("usage: a token for another account than the one counted for, nothing sent");
            return false;
        }
        if (isTokenText(answer.token)) {
            holder.token = std::move(answer.token);
            return true;
        }
    }
    tvrc::wipeBytes(answer.token);
    if (stopping_) return false;
    if (answer.status == 2) {
        daySendingStopped_ = true;
        log("usage: no token, the site does not take the statistics (" + answer.error + "), kept until the next launch");
        return false;
    }
    // Raised before backoff reads it: the first failure gives a base of 300 seconds, so the delay
    // lies between 240 and 360.
    ++failures_;
    const std::int64_t delay = backoff(0);
    nextAttempt_ = now + delay;
    consentNextAttempt_ = now + delay;
    log("usage: no token (" + (answer.error.empty() ? std::string("no answer") : answer.error) + "), tried again in " +
        std::to_string(delay / 60) + " min");
    return false;
}

void Sender::sendConsent(const Tick& tick, TokenHolder& holder, const ConsentRecord& copy, std::int64_t now,
                         int generation) {
    if (!fetchToken(tick, holder, now)) return;
    {
        // The token was fetched without the lock, so the answer, its wording, the account or the
        // generation may have changed since the copy was made. The lock is released again before
        // the post, so state_ is not held during network time.
        std::lock_guard lock(state_);
        const auto record = records_.find(accountId_);
        if (!inService_ || generation_ != generation || wordsFor(copy.lang) != copy.text || record == records_.end() ||
            record->second.yes != copy.yes || record->second.at != copy.at || record->second.usageId != copy.usageId)
            return;
    }
    const supportsend::Answer answer = post(consentPath, consentBody(copy), holder.token);
    if (answer.cancelled) return;
    const std::string code = serverErrorCode(answer.body);
    const std::string codePart = code.empty() ? std::string() : " " + code;
    const std::string word = copy.yes ? "yes" : "no";
    const std::string status = std::to_string(answer.status);
    std::lock_guard lock(state_);
    if (generation_ != generation) return;
    const auto record = records_.find(accountId_);
    const auto s = answer.status;
    if (s == 200 || s == 202) {
        // Marked as sent only if the stored answer is still the one that went out. If the client
        // answered again during the post, at differs, the newer record stays unsent and a later
        // pass can take it.
        if (record != records_.end() && record->second.yes == copy.yes && record->second.at == copy.at &&
            record->second.text == copy.text && record->second.usageId == copy.usageId) {
            record->second.sent = true;
            saveConsent(false);
        }
        unauthorised_ = 0;
        log("usage: the answer (" + word + ") received by the site (" + status + ")");
    } else if (s == 401) {
        // Clearing tried as well lets the day batch of this same pass ask the agent for a fresh
        // token.
        tvrc::wipeBytes(holder.token);
        holder.tried = false;
        consentNextAttempt_ = now + (unauthorised_ == 0 ? 60 : backoff(0));
        ++unauthorised_;
        log("usage: the answer (" + word + ") refused 401" + codePart + ", the token again later");
    } else if (s == 409) {
        // The comparison keeps an identifier that was already replaced during the post from being
        // replaced once more.
        if (record != records_.end() && record->second.usageId == copy.usageId) {
            record->second.usageId = newUsageId();
            record->second.sent = false;
            saveConsent(false);
        }
        consentNextAttempt_ = now + (conflicts_ == 0 ? 60 : backoff(0));
        ++conflicts_;
        log("usage: the answer (" + word + ") refused 409" + codePart + ", the identifier drawn again, told again");
    } else if (s == 404 || s == 410) {
        consentSendingStopped_ = true;
        daySendingStopped_ = true;
        log("usage: the answer (" + word + ") not taken, route absent or switched off (" + status +
            "), kept until the next launch");
    } else if (s == 400 || s == 403 || s == 413 || s == 415) {
        // Unlike 404 and 410, these refusals concern the consent message alone, so
        // daySendingStopped_ is left as it was.
        consentSendingStopped_ = true;
        log("usage: the answer (" + word + ") refused " + status + codePart + ", kept, not sent again in this run");
    } else {
        ++failures_;
        consentNextAttempt_ = now + backoff(answer.retryAfter);
        if (s == 0)
            log("usage: the answer (" + word + ") got no answer (" + answer.errorText + "), kept");
        else
            log("usage: the answer (" + word + ") kept, " + status + codePart);
    }
}

}  // namespace torva::nexory::usage

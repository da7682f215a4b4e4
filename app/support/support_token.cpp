/*
 * Keeps a support token in memory and fetches a new one from the agent when none is held or its
 * lifetime is over. tokenFor takes useMutex so that one caller at a time asks the agent, looks for
 * a held token, then turns the agent's replies into a stored token or a failure. valueMutex_
 * covers only the short accesses to the value and is taken inside useMutex, not the other way
 * round.
 */
#include "app/support/support_token.h"

#include <algorithm>
#include <array>

#include "common/tvrc/tvrc_wipe.h"

namespace torva::nexory::supportsend {
namespace {

constexpr std::size_t maxTokenBytes = 2048;

bool isTokenByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// The agent's codes go into failure texts, so anything but 1 to 64 capitals, digits and
// underscores is replaced by "-" there.
bool isCodeText(std::string_view text) {
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
           });
}

Result failure(int kind, std::string text, int retryAfter = 0) {
    Result result;
    result.kind = kind;
    result.text = std::move(text);
    result.retryAfter = retryAfter;
    return result;
}

bool cancelSet(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

// The token of an ok reply, wiped from the copy taken here in every case.
bool storeFromReply(Token& holder, const Reply& reply) {
    if (!reply.affirmative) return false;
    std::string blob(reply.payload.begin(), reply.payload.end());
    const bool good = acceptableToken(blob);
    if (good) holder.store(blob);
    wipe(blob);
    return good;
}

}  // namespace

bool acceptableToken(std::string_view text) {
    return !text.empty() && text.size() <= maxTokenBytes && std::all_of(text.begin(), text.end(), isTokenByte);
}

const char* statusName(int status) {
    // The order must follow the numeric values of ReplyStatus, which index this table; number 7
    // gives "timeout".
    static constexpr std::array<const char*, 17> names = {
        "ok",          "needsLogin",    "expired",         "wrongMachine",    "protocolError", "integrityFailure",
        "blobUnknown", "timeout",       "needsNetwork",    "clockError",      "keyUnavailable", "hostUnsupported",
        "agentMissing", "storageError", "denied",          "internalError",   "pending"};
    return status >= 0 && status < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(status)]
                                                                   : "unknown";
}

std::string replyText(const Reply& reply) {
    return std::string("token ") + statusName(static_cast<int>(reply.status)) + " " +
           (isCodeText(reply.code) ? reply.code : std::string("-"));
}

void wipe(std::string& text) { tvrc::wipeBytes(text); }

Token::Token(Clock clock) : clock_(std::move(clock)) {}

Token::~Token() { wipe(value_); }

std::chrono::steady_clock::time_point Token::clockNow() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

// Returns a copy that the caller has to wipe. At the expiry instant itself the token already
// counts as over. The empty result relies on wipe leaving the string empty.
std::string Token::current() {
    std::lock_guard lock(valueMutex_);
    if (value_.empty() || clockNow() >= expiresAt_) wipe(value_);
    return value_;
}

// token must not view value_ itself, which is wiped before the assignment.
void Token::store(std::string_view token) {
    std::lock_guard lock(valueMutex_);
    wipe(value_);
    value_.assign(token);
    expiresAt_ = clockNow() + tokenLifetime;
}

void Token::forget() {
    std::lock_guard lock(valueMutex_);
    wipe(value_);
}

// No result means the holder has a token; a Result tells why it has none.
std::optional<Result> tokenFor(Token& holder, const TokenAccess& access, const std::atomic<bool>* cancel) {
    const auto pause = [&] { return access.pause ? access.pause() && !cancelSet(cancel) : !cancelSet(cancel); };

    std::unique_lock use(holder.useMutex, std::try_to_lock);
    // The first try is made above. Up to busyAttempts more follow, each after a pause, so a cancel
    // is noticed while another caller holds the lock.
    for (int failedAgain = 0; !use.owns_lock();) {
        if (!pause()) return failure(cancelled, "cancelled");
        if (failedAgain == busyAttempts) return failure(failed, "token busy");
        if (!use.try_lock()) ++failedAgain;
    }

    // Looked up only under the lock, because the caller waited for may just have stored a token.
    if (std::string held = holder.current(); !held.empty()) {
        wipe(held);
        return std::nullopt;
    }
    if (!access.agent) return failure(failed, "no token holder");

    bool accountAsked = false;
    int transient = 0;
    Reply reply;
    for (int attempt = 0; attempt < tokenAttempts; ++attempt) {
        if (attempt > 0 && !pause()) return failure(cancelled, "cancelled");
        // A cancel during this call is not seen until the next pause; a token that arrives is
        // still stored.
        reply = access.agent(MessageType::supportToken);
        switch (reply.status) {
        case ReplyStatus::ok:
            if (storeFromReply(holder, reply)) return std::nullopt;
            return failure(failed, replyText(reply));
        case ReplyStatus::needsLogin: {
            if (accountAsked) return failure(signInNeeded, replyText(reply));
            // The account is asked for once. Without this flag the two questions could alternate
            // until the attempts run out.
            accountAsked = true;
            // The agent may renew a lapsed sign-in when asked for the account.
            const Reply account = access.agent(MessageType::accountStatus);
            if (account.status == ReplyStatus::ok && account.affirmative) continue;
            if (account.status == ReplyStatus::needsLogin) return failure(signInNeeded, replyText(account));
            return failure(failed, replyText(account));
        }
        case ReplyStatus::pending: continue;
        case ReplyStatus::timeout:
        case ReplyStatus::agentMissing:
            // Two such replies are tolerated over the whole loop, in a row or not; a third ends
            // it.
            if (++transient > 2) return failure(failed, replyText(reply));
            continue;
        case ReplyStatus::protocolError: return failure(closed, replyText(reply));
        case ReplyStatus::needsNetwork:
            if (reply.code == "SUPPORT_UNAVAILABLE") return failure(closed, replyText(reply));
            if (reply.code == "SUPPORT_RATE_LIMITED") return failure(rateLimited, replyText(reply), 120);
            return failure(failed, replyText(reply));
        case ReplyStatus::denied:
            if (reply.code == "SUPPORT_TOKENS_LIMITED") return failure(rateLimited, replyText(reply), 300);
            return failure(refused, replyText(reply));
        default: return failure(failed, replyText(reply));
        }
    }
    // The attempts are used up, for example by repeated pending replies; the text names the last
    // one.
    return failure(failed, replyText(reply));
}

}  // namespace torva::nexory::supportsend

// accountStatus, accountLogin and accountLogout: the exchanges with the
// account endpoint and what the session keeps of their answers.
#include "agent/account/account_session.h"

#include <sodium.h>

#include "agent/base/reply_builders.h"
#include "agent/https/tvlic_codecs.h"
#include "agent/https/tvlic_post.h"
#include "agent/store/machine_id.h"
#include "agent/base/wipe_text.h"
#include "common/base/sha256_hex.h"
#include "common/tvrc/tvrc_payloads.h"

namespace torva::nexory {
namespace {

constexpr std::uint8_t codeLoginMagic[] = {0xFF, 0xFF, 0x43, 0x42, 0x01};
// 5 marker bytes, then 64 for the code and 64 for the verifier: 5 + 64 + 64 = 133.
constexpr std::size_t codeLoginSize = 133;
constexpr std::int64_t refreshBefore = 3600;     // refresh when less is left before "exp"
constexpr std::int64_t contactInterval = 30;     // at most one store exchange per this
constexpr std::size_t longestEmail = 320;
constexpr std::size_t longestPassword = 1024;

bool isLowerHexBytes(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t c : bytes)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string textOf(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// The size is tested first, which keeps the comparison and both subspans within the payload.
bool isCodeLoginPayload(std::span<const std::uint8_t> payload) {
    return payload.size() == codeLoginSize && std::equal(std::begin(codeLoginMagic), std::end(codeLoginMagic), payload.begin()) &&
           isLowerHexBytes(payload.subspan(5, 64)) && isLowerHexBytes(payload.subspan(69, 64));
}

std::unique_ptr<AccountSession> makeAccountSession(tvlic::ProductConfig config, AccountStore store,
                                                   std::vector<std::string> legacyKeys) {
    // The constructor is private and open to this friend function only, so std::make_unique cannot
    // be used.
    std::unique_ptr<AccountSession> session(new AccountSession());
    // The name becomes the audience that jwtPolicyFor demands, so changing it refuses every stored
    // statement. No leeway applies to expiry, while "iat" may lie up to 30 seconds ahead of the
    // clock.
    config.name = "TORVA-Nexory-Account";
    config.acceptedTypes = juce::StringArray{"TORVA-ACCOUNT+JWT"};
    config.clockLeeway = 0;
    config.issuedAtLeeway = 30;
    session->config = std::move(config);
    session->store = std::move(store);
    for (auto& key : legacyKeys)
        if (!key.empty()) session->legacyKeys.push_back(std::move(key));
    return session;
}

AccountSession::~AccountSession() { wipeText(statement); }

// After a failed load, loaded stays false, so the next call tries again. Loading into a local
// first leaves the held statement untouched if the store throws.
void AccountSession::ensureLoaded() {
    if (loaded) return;
    try {
        std::string loadedStatement = store.load();
        wipeText(statement);
        statement = std::move(loadedStatement);
        loaded = true;
        storageFailed = false;
    } catch (...) {
        storageCode = "COFFRE_INDISPONIBLE";
        storageDetail = errorCodeOf();
        storageFailed = true;
    }
}

// Refreshes when due, otherwise answers locally. A statement that fails under the current keys
// gets one exchange through the former keys.
Reply AccountSession::status() {
    ensureLoaded();
    const std::int64_t t = now();
    // Zero means no exchange yet. With lastContact 1000, calls up to 1029 stay local and 1030 may
    // contact the endpoint.
    const bool contactedLately = lastContact != 0 && t - lastContact < contactInterval;
    if (auto claims = checkStatement(false)) {
        bool due = false;
        if (!nameRefreshDone && !claimsJson().hasProperty("name")) {
            // Set before the exchange, so that an account without a name does not cause a refresh
            // on every call.
            nameRefreshDone = true;
            due = true;
        } else {
            // With 3599 seconds left a refresh is due, with 3600 it is not. An expired statement
            // gives a negative difference and is due too.
            due = claims->exp - t < refreshBefore;
        }
        if (!due || contactedLately) {
            wipeText(claims->token);
            return localStatus();
        }
        Reply refresh = post(nullptr, nullptr, &claims->token);
        wipeText(claims->token);
        return softenRefreshFailure(std::move(refresh));
    }
    if (legacyTried || contactedLately) return localStatus();
    std::string token = legacyRefreshToken();
    if (token.empty()) return localStatus();
    // Marks the exchange as used up; a network failure clears the mark below, so that it can be
    // tried again once the contact interval has passed.
    legacyTried = true;
    Reply exchanged = post(nullptr, nullptr, &token);
    wipeText(token);
    if (exchanged.status != ReplyStatus::needsNetwork) return exchanged;
    legacyTried = false;
    return localStatus();
}

// Turns a network failure into the local answer while that is still affirmative, the offline grace
// included, and keeps a code telling why the refresh failed. Other outcomes, such as an ended
// session, pass through unchanged.
Reply AccountSession::softenRefreshFailure(Reply refresh) {
    if (refresh.status != ReplyStatus::needsNetwork) return refresh;
    Reply local = localStatus();
    if (!local.affirmative) return refresh;
    local.code = refresh.code == "ACCOUNT_RATE_LIMITED" ? "ACCOUNT_RATE_LIMITED" : "ACCOUNT_REFRESH_UNAVAILABLE";
    return local;
}

Reply AccountSession::login(std::span<const std::uint8_t> payload) {
    if (isCodeLoginPayload(payload)) return codeLogin(payload);
    std::string email;
    std::string password;
    if (!tvrc::decodeLogin(payload, email, password) || email.size() > longestEmail ||
        password.size() > longestPassword) {
        wipeText(password);
        return replyWith(ReplyStatus::protocolError, "");
    }
    // Loaded before the exchange so that acceptAnswer has the earlier statement to go back to if
    // the new one is refused.
    ensureLoaded();
    Reply reply = post(&email, &password, nullptr);
    wipeText(password);
    return reply;
}

Reply AccountSession::codeLogin(std::span<const std::uint8_t> payload) {
    ensureLoaded();
    std::string code = textOf(payload.subspan(5, 64));
    std::string verifier = textOf(payload.subspan(69, 64));
    // Taken before the code is wiped; acceptAnswer needs only the hash to tie the answer to this
    // code.
    const std::string hash = sha256Hex(code);
    juce::StringPairArray form;
    form.set("machine", tvlic::machineId());
    form.set("code", juce::String(code));
    form.set("code_verifier", juce::String(verifier));
    wipeText(code);
    wipeText(verifier);
    const tvlic::HttpResponse response = tvlic::postWithTimeout(juce::URL(config.endpoint), form, config);
    return acceptAnswer(response, nullptr, nullptr, &hash);
}

// Either email and password are both given, or email is null and token is not; the pointers are
// not tested further.
Reply AccountSession::post(const std::string* email, const std::string* password, const std::string* token) {
    juce::StringPairArray form;
    form.set("machine", tvlic::machineId());
    if (email != nullptr) {
        form.set("email", juce::String::fromUTF8(email->data(), static_cast<int>(email->size())));
        form.set("pw", juce::String::fromUTF8(password->data(), static_cast<int>(password->size())));
    } else {
        form.set("token", juce::String(*token));
    }
    const tvlic::HttpResponse response = tvlic::postWithTimeout(juce::URL(config.endpoint), form, config);
    return acceptAnswer(response, email, token, nullptr);
}

// Which pointer is set tells the kind of request: hash for a code sign-in, email for a password
// sign-in, neither for a refresh. A new statement replaces the old one only once it is verified,
// matched to the request and saved.
Reply AccountSession::acceptAnswer(const tvlic::HttpResponse& response, const std::string* email,
                                   const std::string* token, const std::string* hash) {
    lastContact = now();
    // Assumed failed until the status proves otherwise. The early returns below leave it set,
    // which lets currentClaims grant the offline grace.
    lastContactFailed = true;
    if (response.status == 429) return replyWith(ReplyStatus::needsNetwork, "ACCOUNT_RATE_LIMITED");
    if (response.timedOut || response.noAnswer || response.status >= 500)
        return replyWith(ReplyStatus::needsNetwork, "");
    if (response.status != 200 && response.status != 401)
        return replyWith(ReplyStatus::needsNetwork, "ACCOUNT_SERVICE_UNAVAILABLE");
    lastContactFailed = false;

    if (response.status == 401) {
        if (hash != nullptr) return replyWith(ReplyStatus::needsLogin, "ACCOUNT_BROWSER_REFUSED");
        // A refused refresh token ends the session, so the stored statement is replaced as well. A
        // refused sign-in leaves the existing statement alone.
        if (email == nullptr) {
            (void)logout();
            return replyWith(ReplyStatus::needsLogin, "ACCOUNT_SESSION_ENDED");
        }
        return replyWith(ReplyStatus::needsLogin, "ACCOUNT_BAD_CREDENTIALS");
    }

    // checkStatement and claimsJson read the member, so the candidate is put in place before it is
    // judged and the old text is kept for going back.
    std::string previous = std::move(statement);
    statement = response.body.trim().toStdString();
    auto claims = checkStatement(true);
    bool belongs = false;
    if (claims) {
        if (hash != nullptr) {
            const juce::var sent = claimsJson().getProperty("nexory_code_hash", {});
            belongs = sent.isString() && tvlic::constantTimeEquals(sent.toString().toStdString(), *hash);
        } else if (email != nullptr) {
            const juce::String typed = juce::String::fromUTF8(email->data(), static_cast<int>(email->size())).trim();
            belongs = juce::String::fromUTF8(claims->email.data(), static_cast<int>(claims->email.size()))
                          .equalsIgnoreCase(typed);
        } else {
            // A refresh must return the same token that was sent; a valid statement carrying
            // another token is refused.
            belongs = tvlic::constantTimeEquals(claims->token, *token);
        }
        wipeText(claims->token);
    }
    if (!belongs) {
        wipeText(statement);
        statement = std::move(previous);
        return replyWith(ReplyStatus::integrityFailure, "");
    }
    try {
        store.save(statement);
    } catch (...) {
        storageCode = "ACCOUNT_NOT_SAVED";
        storageDetail = errorCodeOf();
        wipeText(statement);
        // Memory goes back to the earlier statement, and storageFailed is left as it was, so a
        // failed save does not by itself end a working session.
        statement = std::move(previous);
        return storageErrorReply();
    }
    loaded = true;
    storageFailed = false;
    wipeText(previous);
    return localStatus();
}

// Stores the marker instead of an empty text; a later load finds it and reads as signed out.
Reply AccountSession::logout() {
    wipeText(statement);
    statement = loggedOutMarker;
    // Set even if the save fails, so that ensureLoaded cannot bring the old statement back into
    // this session.
    loaded = true;
    try {
        store.save(statement);
    } catch (...) {
        storageCode = "ACCOUNT_LOGOUT_NOT_SAVED";
        storageDetail = errorCodeOf();
        storageFailed = true;
        return storageErrorReply();
    }
    storageFailed = false;
    return replyWith(ReplyStatus::needsLogin, "LOGGED_OUT");
}

}  // namespace torva::nexory

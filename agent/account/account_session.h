#pragma once
// The computer's sign-in to the store: the account statement (a signed JWT)
// kept sealed in the vault, refreshed against the account endpoint, and the
// answers of accountStatus, accountLogin and accountLogout. Every operation
// runs under the dispatcher's request mutex, so the session has no lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "agent/https/tvlic_config.h"
#include "agent/account/tvlic_jwt.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

inline constexpr std::size_t longestStatement = 3072;
inline constexpr std::size_t longestAccountRecord = 4144;
inline constexpr const char* loggedOutMarker = "logged-out";

// Where the statement is kept; both members throw on failure.
struct AccountStore {
    std::function<std::string()> load;  // empty when none
    std::function<void(const std::string&)> save;
};

// The one vault record of that name, sealed for the agent's identity.
AccountStore hardwareAccountStore(std::string recordName);

class AccountSession {
public:
    ~AccountSession();
    AccountSession(const AccountSession&) = delete;
    AccountSession& operator=(const AccountSession&) = delete;

    Reply status();
    Reply login(std::span<const std::uint8_t> payload);
    Reply logout();
    // Never contacts the store.
    Reply quickStatus();
    std::string accessToken();
    juce::String displayName();
    std::string subject();

private:
    friend std::unique_ptr<AccountSession> makeAccountSession(tvlic::ProductConfig, AccountStore,
                                                              std::vector<std::string>);
    AccountSession() = default;

    std::int64_t now() const;
    void ensureLoaded();
    std::optional<tvlic::AccountClaims> checkStatement(bool expiryTested) const;
    std::optional<tvlic::AccountClaims> checkStatementWith(const tvlic::ProductConfig& rules, bool expiryTested) const;
    std::string legacyRefreshToken() const;
    std::optional<tvlic::AccountClaims> currentClaims(bool& refreshUnavailable) const;
    Reply localStatus();
    Reply storageErrorReply() const;
    Reply softenRefreshFailure(Reply refresh);
    Reply post(const std::string* email, const std::string* password, const std::string* token);
    Reply acceptAnswer(const tvlic::HttpResponse& response, const std::string* email, const std::string* token,
                       const std::string* hash);
    Reply codeLogin(std::span<const std::uint8_t> payload);
    juce::var claimsJson() const;

    tvlic::ProductConfig config;
    AccountStore store;
    std::string statement;
    std::string storageCode;
    std::string storageDetail;
    bool loaded = false;
    bool storageFailed = false;
    std::vector<std::string> legacyKeys;
    bool legacyTried = false;
    bool nameRefreshDone = false;
    std::int64_t lastContact = 0;
    bool lastContactFailed = false;
};

std::unique_ptr<AccountSession> makeAccountSession(tvlic::ProductConfig config, AccountStore store,
                                                   std::vector<std::string> legacyKeys);

// The code sign-in payload: FF FF 43 42 01, the code and the verifier, each
// 64 lower-case hexadecimal characters.
bool isCodeLoginPayload(std::span<const std::uint8_t> payload);

}  // namespace torva::nexory

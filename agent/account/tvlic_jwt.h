/*
 * Declares the check of a signed account token. jwtPolicyFor turns the product configuration into
 * a JwtPolicy, and verifyJwt applies that policy to a token at the time given as `now`. The caller
 * gets AccountClaims back and may also ask for the JwtOutcome.
 */
#pragma once
// Verification of the store's account statements: compact JWS, RS256.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

#include "agent/https/tvlic_config.h"
#include "agent/account/tvlic_keys.h"

namespace tvlic {

enum class JwtOutcome : int {
    ok = 0,
    empty = 1,
    malformed = 2,
    badBase64 = 3,
    badJson = 4,
    badAlgorithm = 5,
    unsupportedHeader = 6,
    badSignature = 7,
    wrongIssuer = 8,
    wrongAudience = 9,
    expired = 10,
    notYetValid = 11,
    issuedInFuture = 12,
    noKey = 13,
};
// A seam only tests use: outcomes by name.
const char* jwtOutcomeName(JwtOutcome outcome);

struct JwtPolicy {
    std::vector<RsaPublicKey> keys;
    std::string issuer;
    std::string audience;
    juce::StringArray acceptedTypes;
    std::int64_t clockLeeway = 300;
    std::int64_t issuedAtLeeway = 86400;
    std::int64_t longestToken = 65536;
};

// Starts out not valid. The has... flags keep an absent time apart from a time of 0.
struct AccountClaims {
    bool valid = false;
    std::string status;
    std::string token;
    std::string machineId;
    std::string email;
    std::string name;
    bool statusIsText = false;
    bool machineIdIsText = false;
    bool hasError = false;
    bool productIsText = false;
    std::int64_t exp = 0;
    bool hasExp = false;
    std::int64_t iat = 0;
    bool hasIat = false;
};

JwtPolicy jwtPolicyFor(const ProductConfig& config);

// The two bool parameters stand side by side, so swapping them still compiles. `outcome` may be
// left null.
AccountClaims verifyJwt(const JwtPolicy& policy, std::string_view token, std::int64_t now, bool expiryNotTested,
                        bool audienceNotTested, JwtOutcome* outcome = nullptr);

}  // namespace tvlic

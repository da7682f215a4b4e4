/*
 * Verifies RS256-signed JWTs and extracts the account claims from them. jwtPolicyFor turns a
 * product configuration into keys, expected names and limits; verifyJwt then tests the token
 * against them in a fixed order: shape, header, signature, issuer, audience, times. The first
 * failing test ends the work with its outcome and empty claims. Payload contents are decoded only
 * after the signature holds. Nothing is kept between calls, and the caller passes in the time.
 */
#include "agent/account/tvlic_jwt.h"

#include <algorithm>

#include "agent/https/tvlic_codecs.h"

namespace tvlic {
namespace {

// The outcome pointer is optional; callers that pass none rely on the valid member of the claims.
AccountClaims fail(JwtOutcome reason, JwtOutcome* outcome) {
    if (outcome != nullptr) *outcome = reason;
    return {};
}

// Writes reason only on failure, so that one variable can serve both the header and the payload.
std::optional<juce::var> decodeObject(std::string_view part, JwtOutcome& reason) {
    const auto bytes = base64UrlDecode(part);
    if (!bytes) {
        reason = JwtOutcome::badBase64;
        return std::nullopt;
    }
    auto object = jsonObjectFromBytes(*bytes);
    if (!object) reason = JwtOutcome::badJson;
    return object;
}

// "aud" may be a single text or an array; in an array one equal text is enough, and elements of
// other types are passed over.
bool isAudience(const juce::var& value, const std::string& audience) {
    if (value.isString()) return value.toString().toStdString() == audience;
    if (const auto* array = value.getArray()) {
        return std::any_of(array->begin(), array->end(), [&](const juce::var& element) {
            return element.isString() && element.toString().toStdString() == audience;
        });
    }
    return false;
}

}  // namespace

const char* jwtOutcomeName(JwtOutcome outcome) {
    switch (outcome) {
        case JwtOutcome::ok: return "OK";
        case JwtOutcome::empty: return "EMPTY";
        case JwtOutcome::malformed: return "MALFORMED";
        case JwtOutcome::badBase64: return "BAD_BASE64";
        case JwtOutcome::badJson: return "BAD_JSON";
        case JwtOutcome::badAlgorithm: return "BAD_ALGORITHM";
        case JwtOutcome::unsupportedHeader: return "UNSUPPORTED_HEADER";
        case JwtOutcome::badSignature: return "BAD_SIGNATURE";
        case JwtOutcome::wrongIssuer: return "WRONG_ISSUER";
        case JwtOutcome::wrongAudience: return "WRONG_AUDIENCE";
        case JwtOutcome::expired: return "EXPIRED";
        case JwtOutcome::notYetValid: return "NOT_YET_VALID";
        case JwtOutcome::issuedInFuture: return "ISSUED_IN_FUTURE";
        case JwtOutcome::noKey: return "NO_KEY";
    }
    return "UNKNOWN";
}

JwtPolicy jwtPolicyFor(const ProductConfig& config) {
    JwtPolicy policy;
    // A key that cannot be parsed is left out without an error. If none remains, verifyJwt answers
    // noKey.
    for (const auto& pem : config.keys)
        if (auto key = parsePublicKey(pem); key.valid) policy.keys.push_back(std::move(key));
    policy.issuer = config.issuer;
    policy.audience = config.name.toStdString();
    policy.acceptedTypes = config.acceptedTypes;
    // Negative leeways count as zero, and the length limit never falls below 1024, so a
    // configuration left at zero still admits ordinary tokens.
    policy.clockLeeway = std::max<std::int64_t>(config.clockLeeway, 0);
    policy.issuedAtLeeway = std::max<std::int64_t>(config.issuedAtLeeway, 0);
    policy.longestToken = std::max<std::int64_t>(config.maxTokenLength, 1024);
    return policy;
}

AccountClaims verifyJwt(const JwtPolicy& policy, std::string_view token, std::int64_t now, bool expiryNotTested,
                        bool audienceNotTested, JwtOutcome* outcome) {
    if (policy.keys.empty()) return fail(JwtOutcome::noKey, outcome);
    // A token over the limit is reported as empty too, before any decoding is done.
    if (token.empty() || static_cast<std::int64_t>(token.size()) > policy.longestToken)
        return fail(JwtOutcome::empty, outcome);

    const auto firstDot = token.find('.');
    if (firstDot == std::string_view::npos || firstDot == 0) return fail(JwtOutcome::malformed, outcome);
    const auto secondDot = token.find('.', firstDot + 1);
    // Exactly three non-empty parts are required: "a.b.c" passes, while "a.b", "a..c", "a.b." and
    // "a.b.c.d" do not.
    if (secondDot == std::string_view::npos || secondDot == firstDot + 1 || secondDot + 1 >= token.size() ||
        token.find('.', secondDot + 1) != std::string_view::npos)
        return fail(JwtOutcome::malformed, outcome);
    const auto headerPart = token.substr(0, firstDot);
    const auto payloadPart = token.substr(firstDot + 1, secondDot - firstDot - 1);
    const auto signaturePart = token.substr(secondDot + 1);

    JwtOutcome reason = JwtOutcome::ok;
    const auto header = decodeObject(headerPart, reason);
    if (!header) return fail(reason, outcome);
    const auto alg = claimMember(*header, "alg");
    // The algorithm is fixed here and not chosen by the token, so "none" or an HMAC name is
    // refused before any key is used.
    if (!alg || !alg->isString() || alg->toString().toStdString() != "RS256")
        return fail(JwtOutcome::badAlgorithm, outcome);
    // "crit" lists extensions that a reader must understand; none is handled here, so its mere
    // presence refuses the token.
    if (claimMember(*header, "crit")) return fail(JwtOutcome::unsupportedHeader, outcome);
    // A missing "typ" is accepted; one that is present must match an accepted type, case included.
    if (const auto typ = claimMember(*header, "typ")) {
        if (!typ->isString() || !policy.acceptedTypes.contains(typ->toString(), false))
            return fail(JwtOutcome::unsupportedHeader, outcome);
    }

    const auto signature = base64UrlDecode(signaturePart);
    if (!signature || signature->empty()) return fail(JwtOutcome::badBase64, outcome);
    // The signature covers the encoded text up to the second dot, so the original characters are
    // verified and not a re-encoded form of the JSON.
    const std::string_view signedText = token.substr(0, secondDot);
    const std::span<const std::uint8_t> signedBytes(reinterpret_cast<const std::uint8_t*>(signedText.data()),
                                                    signedText.size());
    // One matching key is enough, so several signing keys can be in force at the same time.
    const bool verified = std::any_of(policy.keys.begin(), policy.keys.end(), [&](const RsaPublicKey& key) {
        return verifyRs256(key, signedBytes, *signature);
    });
    if (!verified) return fail(JwtOutcome::badSignature, outcome);

    const auto payload = decodeObject(payloadPart, reason);
    if (!payload) return fail(reason, outcome);
    const auto issuer = claimString(*payload, "iss");
    if (!issuer || !constantTimeEquals(*issuer, policy.issuer)) return fail(JwtOutcome::wrongIssuer, outcome);
    if (!audienceNotTested) {
        const auto aud = claimMember(*payload, "aud");
        if (!aud || !isAudience(*aud, policy.audience)) return fail(JwtOutcome::wrongAudience, outcome);
    }
    const auto exp = claimInteger(*payload, "exp");
    const auto nbf = claimInteger(*payload, "nbf");
    const auto iat = claimInteger(*payload, "iat");
    // A missing "exp" passes, so callers that need one must test hasExp. With exp 1000 and no
    // leeway, 1000 is still accepted and 1001 is expired.
    if (!expiryNotTested && exp && now > *exp + policy.clockLeeway) return fail(JwtOutcome::expired, outcome);
    if (nbf && now + policy.clockLeeway < *nbf) return fail(JwtOutcome::notYetValid, outcome);
    // With a leeway of 30 and now at 1000, an iat of 1030 passes and 1031 is refused.
    if (iat && *iat - policy.issuedAtLeeway > now) return fail(JwtOutcome::issuedInFuture, outcome);

    AccountClaims claims;
    const auto status = claimString(*payload, "status");
    const auto machine = claimString(*payload, "machineId");
    claims.status = status.value_or("");
    // The flag keeps a missing or unusable claim apart from an empty text, which value_or alone
    // would make look the same.
    claims.statusIsText = status.has_value();
    claims.token = claimString(*payload, "token").value_or("");
    claims.machineId = machine.value_or("");
    claims.machineIdIsText = machine.has_value();
    claims.email = claimString(*payload, "email").value_or("");
    claims.name = claimString(*payload, "name").value_or("");
    claims.hasError = claimMember(*payload, "error").has_value();
    claims.productIsText = claimString(*payload, "product").has_value();
    if (exp) {
        claims.exp = *exp;
        claims.hasExp = true;
    }
    if (iat) {
        claims.iat = *iat;
        claims.hasIat = true;
    }
    // Set only here, after every test has passed.
    claims.valid = true;
    if (outcome != nullptr) *outcome = JwtOutcome::ok;
    return claims;
}

}  // namespace tvlic

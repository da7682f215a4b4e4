#include "agent/account/tvlic_jwt.h"

#include <gtest/gtest.h>

#include "agent/store/store_settings.h"
#include "support/jws.h"

namespace {

using testing_support::base64UrlEncode;
using testing_support::signRs256;
using tvlic::JwtOutcome;

constexpr std::int64_t now = 1'800'000'000;

tvlic::JwtPolicy policy() {
    tvlic::ProductConfig config = tvlic::defaultConfig();
    config.name = "SonwickPro";
    config.issuer = torva::nexory::settings::statementIssuer;
    config.keys = {torva::nexory::settings::accountStatementKeyPem};
    config.clockLeeway = 0;
    config.issuedAtLeeway = 30;
    return tvlic::jwtPolicyFor(config);
}

std::string payload(const std::string& extra = "") {
    return R"({"iss":"torva","aud":"SonwickPro","status":"active","token":"t","email":"a@b.c","exp":)" +
           std::to_string(now) + extra + "}";
}

std::string token(const std::string& header, const std::string& body) {
    return signRs256(testing_support::statementPrivateKey(), header, body);
}

JwtOutcome outcomeOf(const std::string& jwt, const tvlic::JwtPolicy& p = policy()) {
    JwtOutcome outcome = JwtOutcome::ok;
    const auto claims = tvlic::verifyJwt(p, jwt, now, false, false, &outcome);
    EXPECT_EQ(claims.valid, outcome == JwtOutcome::ok) << jwt;
    return outcome;
}

const std::string rs256 = R"({"alg":"RS256","typ":"JWT"})";

TEST(VerifyJwt, AcceptsAWellSignedStatementAndHandsBackItsClaims) {
    JwtOutcome outcome = JwtOutcome::noKey;
    const auto claims = tvlic::verifyJwt(policy(), token(rs256, payload(R"(,"iat":1,"error":null,"product":"x")")),
                                         now, false, false, &outcome);
    ASSERT_TRUE(claims.valid);
    EXPECT_EQ(outcome, JwtOutcome::ok);
    EXPECT_EQ(claims.status, "active");
    EXPECT_TRUE(claims.statusIsText);
    EXPECT_EQ(claims.email, "a@b.c");
    EXPECT_FALSE(claims.machineIdIsText);
    EXPECT_TRUE(claims.hasError);
    EXPECT_TRUE(claims.productIsText);
    EXPECT_TRUE(claims.hasExp);
    EXPECT_EQ(claims.exp, now);
    EXPECT_EQ(claims.iat, 1);
}

TEST(VerifyJwt, ReasonsTable) {
    const std::string good = token(rs256, payload());
    const auto dot1 = good.find('.');
    const auto dot2 = good.find('.', dot1 + 1);
    const std::string headerPart = good.substr(0, dot1);
    const std::string payloadPart = good.substr(dot1 + 1, dot2 - dot1 - 1);
    const std::string signaturePart = good.substr(dot2 + 1);
    const std::string otherKeyToken = [] {
        // Signed with the legacy key, which this policy does not hold.
        return signRs256(testing_support::legacyPrivateKey(), rs256, payload());
    }();

    struct Case {
        const char* what;
        std::string jwt;
        JwtOutcome expected;
    };
    const std::vector<Case> cases{
        {"empty", "", JwtOutcome::empty},
        {"empty first part", "." + payloadPart + "." + signaturePart, JwtOutcome::malformed},
        {"empty middle part", headerPart + ".." + signaturePart, JwtOutcome::malformed},
        {"empty last part", headerPart + "." + payloadPart + ".", JwtOutcome::malformed},
        {"third dot", good + ".x", JwtOutcome::malformed},
        {"plus in a part", headerPart + "+." + payloadPart + "." + signaturePart, JwtOutcome::badBase64},
        {"header not json", base64UrlEncode("nope") + "." + payloadPart + "." + signaturePart, JwtOutcome::badJson},
        {"header an array", base64UrlEncode("[1]") + "." + payloadPart + "." + signaturePart, JwtOutcome::badJson},
        {"alg HS256", token(R"({"alg":"HS256"})", payload()), JwtOutcome::badAlgorithm},
        {"alg rs256 lower", token(R"({"alg":"rs256"})", payload()), JwtOutcome::badAlgorithm},
        {"alg missing", token(R"({"typ":"JWT"})", payload()), JwtOutcome::badAlgorithm},
        {"crit", token(R"({"alg":"RS256","crit":[]})", payload()), JwtOutcome::unsupportedHeader},
        {"typ case", token(R"({"alg":"RS256","typ":"jwt"})", payload()), JwtOutcome::unsupportedHeader},
        {"typ number", token(R"({"alg":"RS256","typ":1})", payload()), JwtOutcome::unsupportedHeader},
        {"no typ passes", token(R"({"alg":"RS256"})", payload()), JwtOutcome::ok},
        {"other key", otherKeyToken, JwtOutcome::badSignature},
        {"payload swapped", headerPart + "." + base64UrlEncode(payload(R"(,"x":1)")) + "." + signaturePart,
         JwtOutcome::badSignature},
        {"payload not object", token(rs256, "[]"), JwtOutcome::badJson},
        {"issuer other", token(rs256, R"({"iss":"torvb","aud":"SonwickPro"})"), JwtOutcome::wrongIssuer},
        {"issuer longer", token(rs256, R"({"iss":"torvaa","aud":"SonwickPro"})"), JwtOutcome::wrongIssuer},
        {"issuer missing", token(rs256, R"({"aud":"SonwickPro"})"), JwtOutcome::wrongIssuer},
        {"aud number", token(rs256, R"({"iss":"torva","aud":5})"), JwtOutcome::wrongAudience},
        {"aud array", token(rs256, R"({"iss":"torva","aud":["x","SonwickPro"]})"), JwtOutcome::ok},
        {"aud array without", token(rs256, R"({"iss":"torva","aud":["x"]})"), JwtOutcome::wrongAudience},
        {"exp equals now", token(rs256, payload()), JwtOutcome::ok},
        {"exp one second ago", token(rs256, R"({"iss":"torva","aud":"SonwickPro","exp":)" + std::to_string(now - 1) + "}"),
         JwtOutcome::expired},
        {"nbf ahead", token(rs256, R"({"iss":"torva","aud":"SonwickPro","nbf":)" + std::to_string(now + 1) + "}"),
         JwtOutcome::notYetValid},
        {"iat 30 ahead", token(rs256, R"({"iss":"torva","aud":"SonwickPro","iat":)" + std::to_string(now + 30) + "}"),
         JwtOutcome::ok},
        {"iat 31 ahead", token(rs256, R"({"iss":"torva","aud":"SonwickPro","iat":)" + std::to_string(now + 31) + "}"),
         JwtOutcome::issuedInFuture},
        // Past 64 bits an exp must not wrap round to now, nor the header parse past any depth.
        {"exp past 64 bits", token(rs256, R"({"iss":"torva","aud":"SonwickPro","exp":18446744075509551616})"),
         JwtOutcome::badJson},
        {"exp past any double", token(rs256, R"({"iss":"torva","aud":"SonwickPro","exp":1e4294967297})"),
         JwtOutcome::badJson},
        {"header nested deep", token(R"({"alg":"RS256","x":)" + std::string(100, '[') + std::string(100, ']') + "}",
                                     payload()), JwtOutcome::badJson},
        {"exp as float truncates", token(rs256, R"({"iss":"torva","aud":"SonwickPro","exp":)" + std::to_string(now) + ".9}"),
         JwtOutcome::ok},
    };
    for (const auto& c : cases) EXPECT_EQ(outcomeOf(c.jwt), c.expected) << c.what;
}

TEST(VerifyJwt, TestSwitchesAndLimits) {
    auto p = policy();
    const std::string expired = token(rs256, R"({"iss":"torva","aud":"Other","exp":1})");
    JwtOutcome outcome{};
    EXPECT_TRUE(tvlic::verifyJwt(p, expired, now, true, true, &outcome).valid);
    EXPECT_EQ(outcome, JwtOutcome::ok);

    p.longestToken = 1024;
    const std::string atLimit(1024, 'a');
    EXPECT_EQ(outcomeOf(atLimit, p), JwtOutcome::malformed);
    EXPECT_EQ(outcomeOf(atLimit + "a", p), JwtOutcome::empty);

    p.keys.clear();
    EXPECT_EQ(outcomeOf(expired, p), JwtOutcome::noKey);
    EXPECT_STREQ(tvlic::jwtOutcomeName(static_cast<JwtOutcome>(42)), "UNKNOWN");
    EXPECT_STREQ(tvlic::jwtOutcomeName(JwtOutcome::issuedInFuture), "ISSUED_IN_FUTURE");
}

TEST(JwtPolicy, LeewaysAndLengthHaveFloors) {
    tvlic::ProductConfig config = tvlic::defaultConfig();
    config.clockLeeway = -5;
    config.issuedAtLeeway = -1;
    config.maxTokenLength = 10;
    config.keys = {"not a key", torva::nexory::settings::legacyAccountKeyPem};
    const auto p = tvlic::jwtPolicyFor(config);
    EXPECT_EQ(p.clockLeeway, 0);
    EXPECT_EQ(p.issuedAtLeeway, 0);
    EXPECT_EQ(p.longestToken, 1024);
    EXPECT_EQ(p.keys.size(), 1u);
}

}  // namespace

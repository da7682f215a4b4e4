// The two accountLogin payload forms byte by byte, and the PKCE values they
// carry.
#include "app/store/sign_in/sign_in_payload.h"

#include <gtest/gtest.h>

#include <set>

#include "app/store/sign_in/pkce.h"
#include "common/tvrc/tvrc_payloads.h"

namespace {

using namespace torva::nexory;

// Two valid values that look different, so a payload with code and verifier swapped would not
// pass.
const std::string code64(64, 'a');
const std::string verifier64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(CodeLoginPayload, IsTheMagicThenCodeThenVerifier) {
    const auto bytes = codeLoginPayload(code64, verifier64);
    ASSERT_EQ(bytes.size(), 133u);
    const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + 5);
    // The head is compared as raw bytes because the receiver tells the two login forms apart by
    // how they start.
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0xFF, 0xFF, 0x43, 0x42, 0x01}));
    EXPECT_EQ(std::string(bytes.begin() + 5, bytes.begin() + 69), code64);
    EXPECT_EQ(std::string(bytes.begin() + 69, bytes.end()), verifier64);
}

TEST(CodeLoginPayload, EmptyUnlessBothAre64LowerCaseHexDigits) {
    std::string upper = verifier64;
    upper[10] = 'A';
    std::string letter = code64;
    letter[0] = 'g';
    // Each row breaks one rule: a code one digit short or long, a capital in the verifier, a
    // letter past f, an empty verifier, and both empty. Refusal is an empty vector, not an
    // exception.
    const std::pair<std::string, std::string> refused[] = {
        {std::string(63, 'a'), verifier64}, {std::string(65, 'a'), verifier64}, {code64, upper},
        {letter, verifier64},               {code64, ""},                       {"", ""},
    };
    for (const auto& [code, verifier] : refused)
        EXPECT_TRUE(codeLoginPayload(code, verifier).empty()) << code << " / " << verifier;
}

TEST(PasswordLoginPayload, IsTwoTvrcTextsAndNeverStartsLikeTheCodeForm) {
    const auto bytes = passwordLoginPayload("ada@example.test", "   ");
    ASSERT_TRUE(bytes);
    // Each text follows its length in two bytes, low byte first: 16, 0 for the address and 3, 0
    // for the password. The password of three spaces is kept untrimmed.
    const std::vector<std::uint8_t> expected = {16, 0, 'a', 'd', 'a', '@', 'e', 'x', 'a', 'm', 'p', 'l', 'e', '.',
                                                't', 'e', 's', 't', 3, 0, ' ', ' ', ' '};
    EXPECT_EQ(*bytes, expected);
    // 512 is the longest address accepted, stored as 0x00, 0x02. The second byte thus never
    // reaches the 0xFF that the code form has there.
    const auto longest = passwordLoginPayload(std::string(512, 'e'), "p");
    ASSERT_TRUE(longest);
    EXPECT_NE((*longest)[1], 0xFF);
}

TEST(PasswordLoginPayload, OverlongOrNulTextsAreRefusedWithoutThrowing) {
    struct Case {
        std::string email, password;
        bool accepted;
    };
    // The first row sits on both limits, 512 and 4096, and the next two go one byte over each. The
    // NUL rows give the length explicitly, since a plain literal would end at the NUL and become a
    // valid text.
    const Case cases[] = {
        {std::string(512, 'e'), std::string(4096, 'p'), true},
        {std::string(513, 'e'), "p", false},
        {"e", std::string(4097, 'p'), false},
        {std::string("a\0b", 3), "p", false},
        {"e", std::string("p\0", 2), false},
    };
    for (const auto& c : cases) {
        std::optional<std::vector<std::uint8_t>> got;
        EXPECT_NO_THROW(got = passwordLoginPayload(c.email, c.password));
        EXPECT_EQ(got.has_value(), c.accepted) << c.email.size() << " / " << c.password.size();
        if (got) {
            // An accepted payload must decode to the same two texts, so nothing was cut at the
            // limits.
            std::string email, password;
            ASSERT_TRUE(tvrc::decodeLogin(*got, email, password));
            EXPECT_EQ(email, c.email);
            EXPECT_EQ(password, c.password);
        }
    }
}

TEST(Pkce, ChallengeIsS256InBase64UrlWithoutPadding) {
    // The example pair of RFC 7636, appendix B.
    EXPECT_EQ(nexoryweb::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // SHA-256 gives 32 bytes, which take 43 base64 characters once the single "=" is left off.
    EXPECT_EQ(nexoryweb::codeChallenge(verifier64).size(), 43u);
}

TEST(Pkce, RandomValuesAre64HexDigitsAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string value = nexoryweb::randomHex64();
        ASSERT_EQ(value.size(), 64u);
        EXPECT_EQ(value.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(value);
    }
    // A set drops duplicates, so 20 entries mean that all 20 values differ.
    EXPECT_EQ(seen.size(), 20u);
}

}  // namespace

/*
 * Tests how requests to the store are signed: which inputs are accepted, what text the MAC covers,
 * and when a request is signed a second time. `signClientRequest` takes the key, time and nonce as
 * arguments, so its results can be recomputed here. `clientAuthHeaders` uses the built key and a
 * fresh nonce, and is tested by comparing it with the former. The resigning test replaces clock,
 * signing and posting with lambdas, so no network is involved.
 */
#include "agent/https/client_auth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sodium.h>

#include <stdexcept>

#include "agent/store/store_config.h"
#include "support/jws.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;
using ::testing::HasSubstr;

const std::vector<std::uint8_t> key(32, 0x42);
const std::string nonce(48, 'a');
// Ten digits, 2024-03-05T06:07:08Z. The input rules below refuse times of nine and of eleven
// digits.
constexpr std::int64_t someTime = 1709618828;
const std::string url = "https://store.nexory.localtest/api/v2/nexory/support/token";

// Turns the outcome into text, either the exception's message or "<signed>", so that accepted and
// refused cases share one comparison. An exception of another type is not caught and fails the
// test.
std::string invalidContextOf(const std::string& keyId, const std::string& endpoint, const std::string& token,
                             const std::string& body, std::int64_t time, const std::string& n) {
    try {
        signClientRequest(key, keyId, endpoint, token, body, time, n);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "<signed>";
}

TEST(ClientAuthTest, InputsOutsideTheRulesAreRefused) {
    const std::string refused = "Invalid client authentication context";
    // The defaults form a valid request, so each case names just the field it changes. Designated
    // initialisers must follow the order of these members.
    struct Case {
        const char* what;
        std::string keyId = "izhaqn-nspxmmqavp-soqk0";
        std::string endpoint = url;
        std::string token = "tok.en_1-2";
        std::string body = "{}";
        std::int64_t time = someTime;
        std::string nonce = std::string(48, 'a');
        bool signs = false;
    };
    // The size has to match the cases assigned below, whose indexes run from 0 to 11.
    std::vector<Case> cases(12);
    cases[0] = {.what = "valid", .signs = true};
    cases[1] = {.what = "body of 65537 bytes", .body = std::string(65537, 'x')};
    cases[2] = {.what = "empty body", .body = ""};
    // "+" and "/" are refused while the default token passes with ".", "_" and "-", so standard
    // base64 text does not fit but the URL-safe alphabet does.
    cases[3] = {.what = "token with +", .token = "a+b"};
    cases[4] = {.what = "token with /", .token = "a/b"};
    cases[5] = {.what = "key id of 97", .keyId = std::string(97, 'k')};
    cases[6] = {.what = "time 999999999", .time = 999999999};
    cases[7] = {.what = "upper-case nonce", .nonce = "A" + std::string(47, 'a')};
    cases[8] = {.what = "endpoint with a query", .endpoint = url + "?x=1"};
    cases[9] = {.what = "endpoint over http", .endpoint = "http://store.nexory.localtest/x"};
    cases[10] = {.what = "time 10000000000", .time = 10000000000LL};
    // 65536 bytes is the largest body that is signed; case 1 is one byte longer.
    cases[11] = {.what = "body of 65536 bytes", .body = std::string(65536, 'x'), .signs = true};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(invalidContextOf(c.keyId, c.endpoint, c.token, c.body, c.time, c.nonce),
                  c.signs ? "<signed>" : refused);
    }
}

TEST(ClientAuthTest, TheCanonicalTextAndTheMac) {
    const std::string token = "tok";
    const std::string body = R"({"machineId":"m"})";
    const ClientAuth auth = signClientRequest(key, "kid", url, token, body, someTime, nonce);
    // Token and body enter the text as SHA-256 digests, so neither appears in it as written.
    const std::string canonical = canonicalText("kid", url, "1709618828", nonce, sha256Hex(token), sha256Hex(body));
    // Nine line feeds with one at the very end make nine complete lines. The final line feed is
    // part of the signed bytes, so leaving it out would change the MAC.
    EXPECT_EQ(std::count(canonical.begin(), canonical.end(), '\n'), 9);
    EXPECT_EQ(canonical.back(), '\n');
    EXPECT_EQ(canonical.find('\r'), std::string::npos);
    EXPECT_EQ(canonical.substr(0, canonical.find('\n')), "TORVA-NEXORY-HMAC-1");
    EXPECT_EQ(auth.canonicalDigest, sha256Hex(canonical));

    // The MAC is computed again straight from libsodium over the expected text, which ties the
    // result to plain HMAC-SHA-256 and not just to the code's own helper.
    std::uint8_t mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size());
    crypto_auth_hmacsha256_final(&state, mac);
    EXPECT_EQ(auth.mac, hexOf(mac));
    // Each header ends with CRLF, the last one included, so the block can be appended to other
    // header lines.
    EXPECT_EQ(clientAuthHeaderText(auth), "X-TORVA-Client-Key-Id: kid\r\nX-TORVA-Client-Time: 1709618828\r\n"
                                          "X-TORVA-Client-Nonce: " + nonce + "\r\nX-TORVA-Client-MAC: " + auth.mac + "\r\n");
}

TEST(ClientAuthTest, OnlyTheConfiguredEndpointsAreSigned) {
    try {
        // One added slash is enough for a refusal: the endpoint has to equal a configured one, not
        // merely begin like it.
        clientAuthHeaders(std::string(supportTokenUrl()) + "/", "tok", "{}", someTime);
        // Without this line the test would pass if no exception were thrown.
        ADD_FAILURE() << "signed";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Client authentication endpoint rejected");
    }
    // Both calls have the same inputs and time. The nonce is what differs, and as the MAC covers
    // it, the MACs differ too.
    const ClientAuth first = clientAuthHeaders(installationUrl(), "tok", "{}", someTime);
    const ClientAuth second = clientAuthHeaders(installationUrl(), "tok", "{}", someTime);
    EXPECT_EQ(first.keyId, "izhaqn-nspxmmqavp-soqk0");
    EXPECT_EQ(first.nonce.size(), 48u);
    EXPECT_NE(first.nonce, second.nonce);
    EXPECT_NE(first.mac, second.mac);
}

// The built key is the build's setting, the one the store double reads.
TEST(ClientAuthTest, TheKeyIsTheBuildSetting) {
    const std::string hex = testing_support::readHostFile(testing_support::clientAuthKeyFile());
    std::vector<std::uint8_t> fileKey(32);
    // The "\n" argument lets the decoder skip the line end in the file. With no end pointer given,
    // libsodium returns an error if any text is left undecoded.
    ASSERT_EQ(sodium_hex2bin(fileKey.data(), fileKey.size(), hex.data(), hex.size(), "\n", nullptr, nullptr), 0);
    const ClientAuth auth = clientAuthHeaders(usageTokenUrl(), "tok", "{}", someTime);
    // The nonce is drawn anew in each call, so the one already used is passed back in to get a
    // comparable MAC.
    EXPECT_EQ(auth.mac, signClientRequest(fileKey, auth.keyId, usageTokenUrl(), "tok", "{}", someTime, auth.nonce).mac);
}

// A scripted post and clock: which answers are signed once more.
TEST(ClientAuthTest, OneResigningAfterAStaleSignature) {
    // `skew` is how far the clock moves during a post, and `posts` is how many requests are
    // expected in total.
    struct Case {
        int status;
        std::string body;
        std::int64_t skew;
        int posts;
    };
    // A second post needs status 403, the code CLIENT_AUTH_TIME in a readable body, and a clock
    // that really moved: 600 seconds either way is enough, 20 is not. The 1e400 body carries the
    // right code but also a number beyond the range of a double, and is not acted on.
    const Case cases[] = {
        {403, R"({"code":"CLIENT_AUTH_TIME"})", 600, 2},
        {403, R"({"code":"CLIENT_AUTH_TIME"})", -600, 2},
        {403, R"({"code":"CLIENT_AUTH_TIME"})", 20, 1},
        {403, R"({"code":"FORBIDDEN"})", 600, 1},
        {403, "not json", 600, 1},
        {403, R"({"code":"CLIENT_AUTH_TIME","wait":1e400})", 600, 1},
        {401, R"({"code":"CLIENT_AUTH_TIME"})", 600, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + " " + std::to_string(c.skew));
        std::int64_t clock = someTime;
        std::vector<std::pair<std::int64_t, std::string>> sent;
        SignedJsonRequest request;
        request.url = url;
        request.token = "tok";
        request.body = "{}";
        request.now = [&] { return clock; };
        request.makeAuth = [&](const std::string& token, const std::string& body, std::int64_t time) {
            // The time is recorded when signing and the headers when posting. This relies on
            // signing coming before each post, since `post` fills in the last entry.
            sent.emplace_back(time, "");
            // The entry was just added, so the size is 1 and then 2. Forty-seven letters plus that
            // digit give the required 48 characters and a different nonce for each signature.
            return clientAuthHeaderText(signClientRequest(key, "kid", url, token, body, time,
                                                          std::string(47, 'a') + std::to_string(sent.size())));
        };
        request.post = [&](const std::string&, const std::string& headers) {
            sent.back().second = headers;
            clock += c.skew;  // the answer's Date moved the corrected clock
            tvlic::HttpResponse response;
            response.status = c.status;
            response.body = c.body;
            response.noAnswer = false;
            return response;
        };
        signedJsonPostResigning(request);
        // The scripted answer is the same for each post and the clock moves again, so a count of 2
        // also shows that there is no third attempt.
        ASSERT_EQ(static_cast<int>(sent.size()), c.posts);
        EXPECT_THAT(sent[0].second, HasSubstr("Content-Type: application/json\r\nAuthorization: Bearer tok\r\n"
                                              "X-TORVA-Client-Key-Id: kid\r\n"));
        if (c.posts == 2) {
            // The second signature uses the corrected clock, for example someTime + 600, and not
            // the time of the first.
            EXPECT_EQ(sent[1].first, someTime + c.skew);
            EXPECT_NE(sent[0].second, sent[1].second);
        }
    }
}

}  // namespace

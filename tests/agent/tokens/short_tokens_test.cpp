// Support and usage tokens and the installation link, through the request
// entry, with the store double's token and installation endpoints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/names/names.h"
#include "tests/agent/account/account_test_support.h"
#include "agent/account/installation_link.h"
#include "agent/tokens/short_tokens.h"

namespace {

using namespace account_testing;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string supportPath = "/api/v2/nexory/support/token";
const std::string linkPath = "/api/v2/nexory/installation";
// Both are lower-case version 4 UUIDs: the third group starts with 4 and the fourth with 8 or 9,
// two of the variant digits the standard allows.
const std::string installationA = "0f8e4c2a-1b3d-4e5f-8a9b-0c1d2e3f4a5b";
const std::string installationB = "1f8e4c2a-1b3d-4e5f-9a9b-0c1d2e3f4a5b";

tvrc::Bytes bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

class TokenTest : public AccountTest {
protected:
    // Every test of this fixture starts signed in. EXPECT is used because the ASSERT macros return
    // from the function, which a constructor does not permit.
    TokenTest() { EXPECT_TRUE(signIn().affirmative); }
};

TEST_F(TokenTest, ASupportTokenComesBackWithItsExpiry) {
    // The first request only starts a task and answers pending; the token comes with a later
    // request of the same type.
    const Reply first = send(MessageType::supportToken);
    EXPECT_EQ(first.status, ReplyStatus::pending);
    EXPECT_EQ(first.code, "EN_COURS");
    EXPECT_EQ(first.agentVersion, torva::nexory::names::version);
    const Reply token = settled(MessageType::supportToken);
    ASSERT_EQ(token.status, ReplyStatus::ok) << token.code;
    EXPECT_TRUE(token.affirmative);
    EXPECT_FALSE(token.payload.empty());
    // The double's tokens live 600 s by the store's clock, and the tolerance of 10 s covers the
    // time the test itself takes.
    EXPECT_NEAR(static_cast<double>(token.validUntil), static_cast<double>(serverTime() + 600), 10.0);

    const auto requests = store.requests();
    // A reference into the local list above, which therefore has to stay alive as long as sent is
    // used.
    const auto& sent = requests.back();
    EXPECT_EQ(sent.path, supportPath);
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + account.token);
    EXPECT_EQ(sent.header("X-TORVA-Client-Key-Id"), "izhaqn-nspxmmqavp-soqk0");
    // The whole body is compared: it names only the machine, and the account is known to the store
    // from the bearer token.
    EXPECT_EQ(sent.body, "{\"machineId\":\"" + thisMachine() + "\"}");

    // Handed out once: the next request starts another task.
    EXPECT_EQ(send(MessageType::supportToken).status, ReplyStatus::pending);
    settled(MessageType::supportToken);
}

TEST_F(TokenTest, AUsageTokenCarriesTheAccount) {
    const Reply token = settled(MessageType::usageToken);
    ASSERT_EQ(token.status, ReplyStatus::ok) << token.code;
    EXPECT_EQ(token.account, account.email);
    // The queued 503 answers the next usage exchange. The code gets its USAGE prefix from the
    // token kind, and the account is filled in only on success, so a failed reply must not name
    // it.
    store.queue("/api/v2/nexory/usage/token", R"([{"status":503}])");
    const Reply failed = settled(MessageType::usageToken);
    EXPECT_EQ(failed.status, ReplyStatus::needsNetwork);
    EXPECT_EQ(failed.code, "USAGE_UNAVAILABLE");
    EXPECT_TRUE(failed.account.empty());
    // Other peers and payloads are refused before any task.
    EXPECT_EQ(dispatchRequest(*context, MessageType::usageToken, {}, PeerRole::host,
                              agent_testing::peerOf("C:\\Host\\daw.exe"))
                  .status,
              ReplyStatus::denied);
    // Token requests take an empty payload, so a single byte is already a protocol error even from
    // the permitted role.
    const tvrc::Bytes one{1};
    EXPECT_EQ(send(MessageType::usageToken, one).status, ReplyStatus::protocolError);
}

TEST_F(TokenTest, AStaleSignatureIsSignedOnceMore) {
    // The first request is signed with this machine's time and is refused as stale; the second
    // must carry the store's time, 600 s later.
    store.setClockOffset(600);  // the store's clock ten minutes ahead
    const Reply token = settled(MessageType::supportToken);
    ASSERT_EQ(token.status, ReplyStatus::ok) << token.code;
    // The sign-in of the fixture is in the recorded list too, so the requests are picked out by
    // path.
    std::vector<testing_support::RecordedRequest> tokenRequests;
    for (const auto& r : store.requests())
        if (r.path == supportPath) tokenRequests.push_back(r);
    // Exactly two: the refused request and one repeat, with no further attempts.
    ASSERT_EQ(tokenRequests.size(), 2u);
    const auto time = [](const testing_support::RecordedRequest& r) { return std::stoll(*r.header("X-TORVA-Client-Time")); };
    EXPECT_NEAR(static_cast<double>(time(tokenRequests[1]) - time(tokenRequests[0])), 600.0, 5.0);
    // The repeat needs a fresh nonce as well as a new time; sending the first one again would fail
    // here.
    EXPECT_NE(tokenRequests[0].header("X-TORVA-Client-Nonce"), tokenRequests[1].header("X-TORVA-Client-Nonce"));
}

TEST_F(TokenTest, TaskStartsAndResultsAreLimitedInTime) {
    // A result that waited over 60 s is dropped and a new task starts.
    const std::size_t before = finishedTasks();
    ASSERT_EQ(send(MessageType::supportToken).status, ReplyStatus::pending);
    ASSERT_TRUE(waitForFinishedTasks(before + 1));
    // Moves the agent's steady clock past the 60 s limit without waiting. The finished result is
    // then too old, which is why the next request answers pending and not ok.
    steadyShift = std::chrono::seconds(61);
    EXPECT_EQ(send(MessageType::supportToken).status, ReplyStatus::pending);
    EXPECT_EQ(settled(MessageType::supportToken).status, ReplyStatus::ok);

    // Four more starts make six in the window; the seventh is refused.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(send(MessageType::supportToken).status, ReplyStatus::pending);
        ASSERT_EQ(settled(MessageType::supportToken).status, ReplyStatus::ok);
    }
    // Starts so far: one before the shift, one after it and four in the loop, which makes six.
    // Asking for a finished result does not count as a start, otherwise the limit would have been
    // met inside the loop.
    const Reply limited = send(MessageType::supportToken);
    EXPECT_EQ(limited.status, ReplyStatus::denied);
    EXPECT_EQ(limited.code, "SUPPORT_TOKENS_LIMITED");
    // The usage kind counts on its own.
    EXPECT_EQ(send(MessageType::usageToken).status, ReplyStatus::pending);
    // Once the oldest start is over 600 s old a task may start again.
    steadyShift += std::chrono::seconds(600);
    // The shift is now 661 s in total, so the very first start has left the 600 s window and makes
    // room for this one.
    EXPECT_EQ(send(MessageType::supportToken).status, ReplyStatus::pending);
    settled(MessageType::supportToken);
    settled(MessageType::usageToken);
}

TEST_F(TokenTest, TokensNeedASignedInAccount) {
    send(MessageType::accountLogout);
    // The refusal comes as the first answer, without a pending one before it, so no task is needed
    // to find out that nobody is signed in.
    const Reply reply = send(MessageType::supportToken);
    EXPECT_EQ(reply.status, ReplyStatus::needsLogin);
    EXPECT_EQ(reply.code, "ACCOUNT_NOT_CONNECTED");
}

TEST(ShortTokenAnswerTest, AnswersOfTheStore) {
    // A fixed time keeps the expiry limits exact and independent of the clock of the machine.
    constexpr std::int64_t now = 1900000000;
    struct Case {
        int status;
        std::string body;
        bool timedOut;
        ReplyStatus expected;
        std::string code;
    };
    const auto tokenJson = [](const std::string& scope, std::int64_t expiresAt) {
        return R"({"token":"abc.DEF_1-2","scope":")" + scope + R"(","expiresAt":)" + std::to_string(expiresAt) + "}";
    };
    // A lifetime of 900 s is the longest accepted: now + 900 passes and now + 901 does not, and an
    // expiry equal to now is refused too. Scope and token characters are checked even when the
    // lifetime is good. The row with 2000 nested arrays is a valid answer apart from the extra
    // member, which is inserted just behind the opening brace. A 200 with an empty body keeps the
    // code of an invalid answer but counts as a network problem, not an integrity failure.
    const Case cases[] = {
        {200, tokenJson("support", now + 900), false, ReplyStatus::ok, ""},
        {200, tokenJson("support", now + 901), false, ReplyStatus::integrityFailure, "SUPPORT_ANSWER_INVALID"},
        {200, tokenJson("support", now), false, ReplyStatus::integrityFailure, "SUPPORT_ANSWER_INVALID"},
        {200, tokenJson("usage", now + 60), false, ReplyStatus::integrityFailure, "SUPPORT_ANSWER_INVALID"},
        {200, R"({"token":"a b","scope":"support","expiresAt":1900000060})", false, ReplyStatus::integrityFailure,
         "SUPPORT_ANSWER_INVALID"},
        // 2^64 + now + 60 must not wrap round to a lifetime of 60 s.
        {200, R"({"token":"abc.DEF_1-2","scope":"support","expiresAt":18446744075609551676})", false,
         ReplyStatus::integrityFailure, "SUPPORT_ANSWER_INVALID"},
        {200, tokenJson("support", now + 60).insert(1, R"("x":)" + std::string(2000, '[') + std::string(2000, ']') + ","),
         false, ReplyStatus::integrityFailure, "SUPPORT_ANSWER_INVALID"},
        {200, "", false, ReplyStatus::needsNetwork, "SUPPORT_ANSWER_INVALID"},
        {503, "", false, ReplyStatus::needsNetwork, "SUPPORT_UNAVAILABLE"},
        {404, "", false, ReplyStatus::needsNetwork, "SUPPORT_UNAVAILABLE"},
        {502, "", false, ReplyStatus::needsNetwork, "SUPPORT_HTTP_502"},
        {409, "{}", false, ReplyStatus::denied, "SUPPORT_HTTP_409"},
        {429, "", false, ReplyStatus::needsNetwork, "SUPPORT_RATE_LIMITED"},
        {401, "", false, ReplyStatus::needsLogin, "SUPPORT_ACCOUNT_REFUSED"},
        {0, "", true, ReplyStatus::needsNetwork, "SUPPORT_UNREACHABLE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        tvlic::HttpResponse response;
        response.status = c.status;
        response.body = c.body;
        // Rows with an empty body are marked noAnswer whatever their status. The 401, 429 and 503
        // rows still expect codes of their own, so the reader must not treat noAnswer alone as an
        // unreachable store.
        response.noAnswer = c.body.empty();
        response.timedOut = c.timedOut;
        const Reply reply = readShortTokenAnswer(response, now, supportTokenKind);
        EXPECT_EQ(reply.status, c.expected);
        EXPECT_EQ(reply.code, c.code);
        // Only a successful reply may carry a payload; a refused token must not be passed on with
        // the error.
        EXPECT_EQ(reply.payload.empty(), c.expected != ReplyStatus::ok);
    }
}

TEST_F(TokenTest, TheInstallationLink) {
    const Reply first = send(MessageType::installationLink, bytesOf(installationA));
    EXPECT_EQ(first.status, ReplyStatus::pending);
    EXPECT_EQ(first.code, "EN_COURS");
    const Reply linked = settled(MessageType::installationLink, bytesOf(installationA));
    EXPECT_EQ(linked.status, ReplyStatus::ok);
    EXPECT_EQ(linked.code, "LIEN_FAIT");
    EXPECT_EQ(store.requests().back().body,
              "{\"installationId\":\"" + installationA + "\",\"machineId\":\"" + thisMachine() + "\"}");

    // A result for A is not handed to a request for B.
    store.queue(linkPath, R"([{"status":409,"json":{"code":"INSTALLATION_LINKED_ELSEWHERE"}}])");
    // The task for A has to finish with its 409 before B is asked for. If that result were handed
    // to B, B would see a denial where pending is expected.
    const std::size_t before = finishedTasks();
    EXPECT_EQ(send(MessageType::installationLink, bytesOf(installationA)).status, ReplyStatus::pending);
    ASSERT_TRUE(waitForFinishedTasks(before + 1));
    EXPECT_EQ(send(MessageType::installationLink, bytesOf(installationB)).status, ReplyStatus::pending);
    const Reply b = settled(MessageType::installationLink, bytesOf(installationB));
    EXPECT_EQ(b.status, ReplyStatus::ok);

    // In order: upper-case digits, version 1 in place of 4, a variant digit of c, a last group one
    // digit short and a last group one digit too long.
    for (const std::string bad : {"0F8E4C2A-1b3d-4e5f-8a9b-0c1d2e3f4a5b", "0f8e4c2a-1b3d-1e5f-8a9b-0c1d2e3f4a5b",
                                  "0f8e4c2a-1b3d-4e5f-ca9b-0c1d2e3f4a5b", "0f8e4c2a-1b3d-4e5f-8a9b-0c1d2e3f4a5",
                                  "0f8e4c2a-1b3d-4e5f-8a9b-0c1d2e3f4a5bb"}) {
        const Reply refused = send(MessageType::installationLink, bytesOf(bad));
        EXPECT_EQ(refused.status, ReplyStatus::protocolError) << bad;
        EXPECT_EQ(refused.code, "LINK_REFUSED");
    }
    // The refusals left no task behind: the next link is one exchange with the store.
    const std::size_t links = requestsTo(linkPath);
    // Pending also shows that the earlier 409 for A is no longer kept: the request for B came in
    // between, and A starts a new exchange.
    EXPECT_EQ(send(MessageType::installationLink, bytesOf(installationA)).status, ReplyStatus::pending);
    EXPECT_EQ(settled(MessageType::installationLink, bytesOf(installationA)).status, ReplyStatus::ok);
    EXPECT_EQ(requestsTo(linkPath), links + 1);
}

TEST_F(TokenTest, ALinkResultIsNotHandedToTheNextAccount) {
    // The first account's link is completed but its result is left uncollected, so it is still
    // waiting when the account changes.
    const std::size_t before = finishedTasks();
    EXPECT_EQ(send(MessageType::installationLink, bytesOf(installationA)).status, ReplyStatus::pending);
    ASSERT_TRUE(waitForFinishedTasks(before + 1));
    ASSERT_EQ(send(MessageType::accountLogout).code, "LOGGED_OUT");

    // Token and sub differ from the first account's, which lets the store double tell the two
    // owners apart.
    testing_support::StoreAccount other;
    other.email = "bea@example.test";
    other.password = "another horse";
    other.token = "acct-token-2";
    other.sub = "acct-2";
    store.addAccount(other);
    ASSERT_TRUE(signIn(other.email, other.password).affirmative);
    // The finished result was the first account's: this account's link starts
    // anew, and the store says the installation belongs to someone else.
    const Reply again = send(MessageType::installationLink, bytesOf(installationA));
    EXPECT_EQ(again.status, ReplyStatus::pending);
    EXPECT_EQ(again.code, "EN_COURS");
    // The code joins the HTTP status and the store's own code, so this answer can only come from a
    // new exchange and not from the first account's successful link.
    EXPECT_EQ(settled(MessageType::installationLink, bytesOf(installationA)).code,
              "LINK_HTTP_409_INSTALLATION_LINKED_ELSEWHERE");
    EXPECT_EQ(store.requests().back().header("Authorization"), "Bearer acct-token-2");
}

TEST(LinkAnswerTest, AnswersOfTheStore) {
    struct Case {
        int status;
        std::string body;
        ReplyStatus expected;
        std::string code;
    };
    // 48 characters is the longest store code that is appended to the reply code; the row with one
    // more A falls back to the bare LINK_HTTP_409.
    const std::string code48(48, 'A');
    // Only 204 means linked; even a 200 is denied. For a 409 the store's code is appended if it
    // passes the checks, and lower case or a space drops it. The body must also be readable as a
    // whole: LINKED alone would be fine, but a number of 2^64 + 1 or 900 nested arrays in another
    // member makes the reader drop it. A 502 counts as unreachable here, whereas the token reader
    // gives it a code with the status.
    const Case cases[] = {
        {204, "", ReplyStatus::ok, "LIEN_FAIT"},
        {200, "", ReplyStatus::denied, "LINK_HTTP_200"},
        {404, "", ReplyStatus::needsNetwork, "LINK_UNAVAILABLE"},
        {429, "", ReplyStatus::needsNetwork, "LINK_RATE_LIMITED"},
        {401, "", ReplyStatus::needsLogin, "LINK_ACCOUNT_REFUSED"},
        {400, "", ReplyStatus::denied, "LINK_REFUSED"},
        {0, "", ReplyStatus::needsNetwork, "LINK_UNREACHABLE"},
        {502, "", ReplyStatus::needsNetwork, "LINK_UNREACHABLE"},
        {409, "{\"code\":\"" + code48 + "\"}", ReplyStatus::denied, "LINK_HTTP_409_" + code48},
        {409, "{\"code\":\"" + code48 + "A\"}", ReplyStatus::denied, "LINK_HTTP_409"},
        {409, R"({"code":"lower"})", ReplyStatus::denied, "LINK_HTTP_409"},
        {409, R"({"code":"A B"})", ReplyStatus::denied, "LINK_HTTP_409"},
        {409, "not json", ReplyStatus::denied, "LINK_HTTP_409"},
        {409, R"({"code":"LINKED","retry":18446744073709551617})", ReplyStatus::denied, "LINK_HTTP_409"},
        {409, R"({"code":"LINKED","x":)" + std::string(900, '[') + std::string(900, ']') + "}", ReplyStatus::denied,
         "LINK_HTTP_409"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        tvlic::HttpResponse response;
        response.status = c.status;
        response.body = c.body;
        // The 204 row is marked noAnswer too and must still succeed, so the status has to be
        // looked at first.
        response.noAnswer = c.body.empty();
        const Reply reply = readLinkAnswer(response);
        EXPECT_EQ(reply.status, c.expected);
        EXPECT_EQ(reply.code, c.code);
    }
}

// What the desktop application sends in secret never reaches the log.
TEST_F(TokenTest, SecretsStayOutOfTheAgentLog) {
    // Long runs of one character, different for code and verifier, can be searched for in the log
    // without matching ordinary text.
    const std::string code = std::string(64, 'd');
    const std::string verifier = std::string(64, '5');
    // The store double must know the pair before the sign-in by code further down can succeed.
    store.addCode(code, verifier, account.email);
    const Reply token = settled(MessageType::supportToken);
    ASSERT_EQ(token.status, ReplyStatus::ok);
    const std::string supportToken(token.payload.begin(), token.payload.end());
    send(MessageType::accountLogout);
    // Five leading bytes, then code and verifier of 64 characters each with no separator: 133
    // bytes in all.
    tvrc::Bytes payload{0xFF, 0xFF, 0x43, 0x42, 0x01};
    payload.insert(payload.end(), code.begin(), code.end());
    payload.insert(payload.end(), verifier.begin(), verifier.end());
    ASSERT_TRUE(send(MessageType::accountLogin, payload).affirmative);

    const std::string log = agentLogText();
    // These two lines prove that the sign-in and the exchanges with the store were logged. Without
    // them an empty log would pass the checks below.
    EXPECT_THAT(log, HasSubstr(" accountLogin role=nexory status=ok "));
    EXPECT_THAT(log, HasSubstr(" https role=agent status=ok "));
    // The password is searched for in its plain form and also with its space escaped as %20, as it
    // would appear in an URL-encoded body.
    for (const std::string& secret : {account.password, std::string("correct%20horse"), account.token, code,
                                      verifier, supportToken})
        EXPECT_THAT(log, Not(HasSubstr(secret))) << secret;
}

}  // namespace

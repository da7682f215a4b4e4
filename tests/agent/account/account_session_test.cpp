// The account requests through the agent's request entry, with the real
// vault and the store double's account endpoint.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/base/sha256_hex.h"
#include "common/names/names.h"
#include "tests/agent/account/account_test_support.h"
#include "agent/https/tvlic_codecs.h"
#include "common/tvrc/tvrc_names.h"

namespace {

using namespace account_testing;
using ::testing::HasSubstr;

// Both values are 64 lower-case hex characters (32 + 32 and 40 + 24), the form the agent accepts;
// the refusal test below changes a single letter to break it.
const std::string code = std::string(32, 'c') + std::string(32, '7');
const std::string verifier = std::string(40, 'e') + std::string(24, '0');

// Five leading bytes, then the two 64-character texts without separators: 5 + 64 + 64 = 133 bytes,
// the size checked in CodeSignInChecksTheCodeHash.
tvrc::Bytes codePayload(const std::string& c, const std::string& v) {
    tvrc::Bytes payload{0xFF, 0xFF, 0x43, 0x42, 0x01};
    payload.insert(payload.end(), c.begin(), c.end());
    payload.insert(payload.end(), v.begin(), v.end());
    return payload;
}

std::string hashOf(const std::string& text) { return torva::nexory::sha256Hex(text); }

// Follows one vault through a failed sign-in, a good one, a repeated one and a restart. The order
// matters: the repeat is refused because a session exists, and the restart must find that same
// session.
TEST_F(AccountTest, PasswordSignInHoldsAcrossARestart) {
    EXPECT_EQ(send(MessageType::accountStatus).status, ReplyStatus::needsLogin);

    const Reply wrong = signIn(account.email, "wrong");
    EXPECT_EQ(wrong.status, ReplyStatus::needsLogin);
    EXPECT_EQ(wrong.code, "ACCOUNT_BAD_CREDENTIALS");

    // Another letter case and a trailing blank name the same account.
    const Reply in = signIn("ADA@Example.test ", account.password);
    ASSERT_EQ(in.status, ReplyStatus::ok) << in.code;
    EXPECT_TRUE(in.affirmative);
    EXPECT_EQ(in.account, account.email);
    // The statement is expected to run for a day (86400 s); the 10 s tolerance absorbs time
    // passing between the sign-in and this line.
    EXPECT_NEAR(static_cast<double>(in.validUntil), static_cast<double>(serverTime() + 86400), 10.0);
    EXPECT_EQ(in.agentVersion, torva::nexory::names::version);
    EXPECT_EQ(in.logAccount, "acct-1");

    // The address goes out as it was typed, with its capitals and its trailing blank as %20, while
    // the reply above names the account in its registered spelling.
    const auto form = store.requests().back().body;
    EXPECT_EQ(form, "machine=" + juce::URL::addEscapeChars(thisMachine(), true).toStdString() +
                        "&email=ADA%40Example.test%20&pw=correct%20horse");

    // Counted before the repeated sign-in, so the comparison at the end covers both that refusal
    // and the status after the restart.
    const std::size_t exchanges = store.requests().size();
    const Reply again = signIn();
    EXPECT_EQ(again.status, ReplyStatus::denied);
    EXPECT_EQ(again.code, "ACCOUNT_ALREADY_CONNECTED");
    EXPECT_EQ(again.logAccount, "acct-1");  // every sign-in names its account in the log
    EXPECT_EQ(again.agentVersion, torva::nexory::names::version);

    // A new agent has no session in memory, so the replies below must come from what the first one
    // stored.
    startAgent();
    const Reply status = send(MessageType::accountStatus);
    EXPECT_EQ(status.status, ReplyStatus::ok);
    EXPECT_TRUE(status.affirmative);
    EXPECT_EQ(status.account, account.email);
    EXPECT_EQ(status.validUntil, in.validUntil);
    EXPECT_EQ(store.requests().size(), exchanges);  // nothing due: no exchange
}

TEST_F(AccountTest, CodeSignInChecksTheCodeHash) {
    store.addCode(code, verifier, account.email);
    // The answer for another code is not this sign-in's.
    store.queue(accountPath, "[{\"status\":200,\"body\":" +
                                 testing_support::jsonString(store.statement(
                                     account.email, thisMachine(), "statement",
                                     "{\"nexory_code_hash\":\"" + hashOf(std::string(64, 'a')) + "\"}")) +
                                 "}]");
    const auto payload = codePayload(code, verifier);
    ASSERT_EQ(payload.size(), 133u);
    // The queued answer carries the hash of 64 'a' characters instead of this code's. It is
    // refused although the store answered 200, and the status after it shows that no session was
    // left behind.
    EXPECT_EQ(send(MessageType::accountLogin, payload).status, ReplyStatus::integrityFailure);
    EXPECT_EQ(send(MessageType::accountStatus).status, ReplyStatus::needsLogin);

    // The same payload now reaches the store double's regular answer. It succeeds because the
    // queued answer did not use up the code.
    const Reply in = send(MessageType::accountLogin, payload);
    ASSERT_EQ(in.status, ReplyStatus::ok) << in.code;
    EXPECT_EQ(in.account, account.email);
    const auto form = store.requests().back().body;
    EXPECT_THAT(form, HasSubstr("&code=" + code + "&code_verifier=" + verifier));

    // The code is used up: a second sign-in with it is refused.
    send(MessageType::accountLogout);
    // Signed out first, since a sign-in during a session would be denied as already connected and
    // would not reach the spent code.
    const Reply reused = send(MessageType::accountLogin, payload);
    EXPECT_EQ(reused.status, ReplyStatus::needsLogin);
    EXPECT_EQ(reused.code, "ACCOUNT_BROWSER_REFUSED");
}

TEST_F(AccountTest, PayloadsOfNeitherFormAreRefusedWithoutAnExchange) {
    std::string upper = code;
    upper[0] = 'C';
    // The two length cases lie one byte over their limits, 1025 for 1024 and 321 for 320, so a
    // limit that is off by one shows up here.
    const tvrc::Bytes cases[] = {
        codePayload(upper, verifier),                                   // upper-case hex
        tvrc::loginPayload(account.email, std::string(1025, 'p')),      // password over 1024 bytes
        tvrc::loginPayload(std::string(321, 'e'), "pw"),                // address over 320 bytes
        tvrc::Bytes{1, 2, 3},
    };
    for (const auto& payload : cases) {
        const Reply reply = send(MessageType::accountLogin, payload);
        EXPECT_EQ(reply.status, ReplyStatus::protocolError);
        EXPECT_EQ(reply.code, agentStatusText(ReplyStatus::protocolError));
    }
    // The replies alone would not tell where the refusal happened; a count of zero shows that
    // nothing was sent to the store.
    EXPECT_EQ(requestsTo(accountPath), 0u);
}

TEST_F(AccountTest, StatementsOfAnotherAccountOrMachineAreRefused) {
    testing_support::StoreAccount other;
    other.email = "bob@example.test";
    other.token = "acct-token-2";
    store.addAccount(other);
    // One property is off in each statement: the account, the machine, the kind, the expiry and
    // the status. A failure therefore points at a single check.
    const std::string foreign[] = {
        store.statement(other.email, thisMachine()),
        store.statement(account.email, "another-machine"),
        store.statement(account.email, thisMachine(), "legacy"),
        store.statement(account.email, thisMachine(), "statement", R"({"exp":0})", 0),
        store.statement(account.email, thisMachine(), "statement", R"({"status":"SUSPENDED"})"),
    };
    for (const auto& statement : foreign) {
        // The statement arrives in a well-formed 200 answer, so the refusal can come from its
        // content alone and not from the transport.
        store.queue(accountPath, "[{\"status\":200,\"body\":" + testing_support::jsonString(statement) + "}]");
        const Reply reply = signIn();
        EXPECT_EQ(reply.status, ReplyStatus::integrityFailure);
        EXPECT_FALSE(reply.affirmative);
    }
    // None of the five refused statements may have been stored as a session.
    EXPECT_EQ(send(MessageType::accountStatus).status, ReplyStatus::needsLogin);
}

TEST_F(AccountTest, ARefusedRefreshEndsTheSession) {
    // 3000 s is less than the 3600 s at which a refresh falls due, so the 30 s wait is all that
    // holds an exchange back in this test.
    account.lifetime = 3000;  // under an hour left: every status refreshes
    store.addAccount(account);
    ASSERT_TRUE(signIn().affirmative);

    // Within 30 s of the last exchange nothing is sent.
    clockShift = 29;
    EXPECT_TRUE(send(MessageType::accountStatus).affirmative);
    EXPECT_EQ(requestsTo(accountPath), 1u);

    clockShift = 31;
    EXPECT_TRUE(send(MessageType::accountStatus).affirmative);
    ASSERT_EQ(requestsTo(accountPath), 2u);
    // A refresh identifies itself with the token from the sign-in, not with the password.
    EXPECT_THAT(store.requests().back().body, HasSubstr("&token=" + account.token));

    account.revoked = true;
    store.addAccount(account);
    // The last exchange was at 31, so 62 lies 31 s after it and the wait has passed again.
    clockShift = 62;
    const Reply ended = send(MessageType::accountStatus);
    EXPECT_EQ(ended.status, ReplyStatus::needsLogin);
    EXPECT_EQ(ended.code, "ACCOUNT_SESSION_ENDED");
    // The end must last: it holds for the next status, for a restarted agent and in the vault,
    // where a marker has replaced the statement.
    EXPECT_EQ(send(MessageType::accountStatus).status, ReplyStatus::needsLogin);
    startAgent();
    EXPECT_EQ(send(MessageType::accountStatus).status, ReplyStatus::needsLogin);
    EXPECT_EQ(hardwareAccountStore(accountRecordName()).load(), "logged-out");
}

TEST_F(AccountTest, ASignInForgetsTheListsOfASessionThatEndedOnItsOwn) {
    account.lifetime = 3000;
    store.addAccount(account);
    ASSERT_TRUE(signIn().affirmative);
    // The reference stays usable to the end because this test does not restart the agent;
    // startAgent in between would call for fetching it again.
    CatalogueState& catalogue = context->service->catalogueState();
    // A planted entry stands for a list loaded during the first session, so the test needs no
    // catalogue request.
    catalogue.normalList.push_back(CatalogueEntry{"earlier-product", "Earlier", juce::var()});
    account.revoked = true;
    store.addAccount(account);
    clockShift = 62;
    // The session ends through a refused refresh and not through accountLogout, so clearing the
    // lists at sign-out alone would not be enough to pass.
    ASSERT_EQ(send(MessageType::accountStatus).code, "ACCOUNT_SESSION_ENDED");

    account.revoked = false;
    store.addAccount(account);
    ASSERT_TRUE(signIn().affirmative);
    EXPECT_TRUE(catalogue.normalList.empty());
}

TEST_F(AccountTest, AnUnreachableStoreLeavesAnOfflineGrace) {
    account.lifetime = 3000;
    store.addAccount(account);
    const Reply in = signIn();
    ASSERT_TRUE(in.affirmative);
    // validUntil is the statement's "exp" here, so taking off the lifetime of 3000 s gives the
    // "iat" from which the grace is counted.
    const std::int64_t iat = static_cast<std::int64_t>(in.validUntil) - 3000;

    store.queue(accountPath, R"([{"status":503},{"status":503},{"status":503}])");
    clockShift = 4000;  // past "exp"
    const Reply grace = send(MessageType::accountStatus);
    EXPECT_EQ(grace.status, ReplyStatus::ok);
    EXPECT_TRUE(grace.affirmative);
    EXPECT_EQ(grace.code, "ACCOUNT_REFRESH_UNAVAILABLE");
    // During the grace validUntil moves from "exp" to the end of the grace, 604800 s or seven days
    // after "iat".
    EXPECT_EQ(static_cast<std::int64_t>(grace.validUntil), iat + 604800);

    // clockShift counts from baseTime, so this puts the clock one second past the end of the
    // grace.
    clockShift = iat + 604801 - baseTime;  // seven days after "iat"
    const Reply over = send(MessageType::accountStatus);
    EXPECT_EQ(over.status, ReplyStatus::needsNetwork);
    EXPECT_FALSE(over.affirmative);
    const Reply soon = send(MessageType::accountStatus);  // within 30 s: no exchange
    EXPECT_EQ(soon.status, ReplyStatus::needsNetwork);
    EXPECT_EQ(soon.code, "ACCOUNT_REFRESH_UNAVAILABLE");
    // The sign-in, the status in the grace and the status after it make three. The third queued
    // 503 stays unused, and a fourth request would mean that the 30 s wait was ignored.
    EXPECT_EQ(requestsTo(accountPath), 3u);
}

// The sign-out must outlive the process, so the status is asked both before and after a restart,
// and the stored marker is read directly as well.
TEST_F(AccountTest, SignOutForgetsTheStatement) {
    ASSERT_TRUE(signIn().affirmative);
    const Reply out = send(MessageType::accountLogout);
    EXPECT_EQ(out.status, ReplyStatus::needsLogin);
    EXPECT_EQ(out.code, "LOGGED_OUT");
    EXPECT_EQ(send(MessageType::accountStatus).status, ReplyStatus::needsLogin);
    startAgent();
    EXPECT_EQ(send(MessageType::accountStatus).status, ReplyStatus::needsLogin);
    EXPECT_EQ(hardwareAccountStore(accountRecordName()).load(), "logged-out");
    // A payload on a sign-out is refused.
    const tvrc::Bytes one{1};
    EXPECT_EQ(send(MessageType::accountLogout, one).status, ReplyStatus::protocolError);
}

// A statement of the registered account issued at issuedAt, its "exp" and
// without the claims named in omitJson.
std::string statementOf(const testing_support::StoreDouble& store, const std::string& email, std::int64_t issuedAt,
                        std::int64_t exp, const std::string& omitJson = "[]") {
    // Issue time and expiry are set separately, so a test can choose the time left without signing
    // in or moving the clock.
    const std::string answer = store.control(
        "POST", "/statement",
        "{\"email\":" + testing_support::jsonString(email) + ",\"machine\":" +
            testing_support::jsonString(thisMachine()) + ",\"claims\":{\"exp\":" + std::to_string(exp) +
            "},\"omit\":" + omitJson + ",\"issued_at\":" + std::to_string(issuedAt) + "}");
    // The searched text is 14 characters long, including the blank after the colon and the opening
    // quote, so from is the first character of the value. The value is read up to the next quote,
    // which works as long as it contains none.
    const auto from = answer.find("\"statement\": \"") + 14;
    return answer.substr(from, answer.find('"', from) - from);
}

TEST_F(AccountTest, ARefreshIsDueInTheLastHourOrForAMissingName) {
    // Exactly 3600 s left: not yet; 3599 s: refreshed.
    hardwareAccountStore(accountRecordName()).save(statementOf(store, account.email, baseTime - 1000, baseTime + 3600));
    EXPECT_TRUE(send(MessageType::accountStatus).affirmative);
    EXPECT_EQ(requestsTo(accountPath), 0u);
    clockShift = 1;
    EXPECT_TRUE(send(MessageType::accountStatus).affirmative);
    EXPECT_EQ(requestsTo(accountPath), 1u);

    // Without "name" the first status of a run refreshes even with hours
    // left, and no later status of that run forces it again.
    hardwareAccountStore(accountRecordName())
        .save(statementOf(store, account.email, baseTime - 1000, baseTime + 20000, R"(["name"])"));
    // The restart begins a new run, which makes the refresh for a missing name due once more.
    startAgent();
    // The failed answer leaves the stored statement without a name. Were it replaced, the later
    // status would have no reason to refresh and would prove nothing.
    store.queue(accountPath, R"([{"status":503}])");
    const Reply first = send(MessageType::accountStatus);
    EXPECT_TRUE(first.affirmative);
    EXPECT_EQ(first.code, "ACCOUNT_REFRESH_UNAVAILABLE");
    EXPECT_EQ(requestsTo(accountPath), 2u);
    // 99 s after the last exchange the 30 s wait is over, and 19900 s remain before expiry. What
    // keeps this status quiet is thus the rule of one forced refresh per run.
    clockShift = 100;
    const Reply later = send(MessageType::accountStatus);
    EXPECT_TRUE(later.affirmative);
    EXPECT_EQ(later.code, agentStatusText(ReplyStatus::ok));
    EXPECT_EQ(requestsTo(accountPath), 2u);
}

TEST_F(AccountTest, ALegacyStatementIsExchangedOncePerRun) {
    hardwareAccountStore(accountRecordName()).save(store.statement(account.email, thisMachine(), "legacy"));
    store.queue(accountPath, R"([{"status":503}])");
    // A legacy statement does not count as a session by itself: with the exchange failing, the
    // account still has to sign in.
    EXPECT_EQ(send(MessageType::accountStatus).status, ReplyStatus::needsLogin);
    EXPECT_EQ(requestsTo(accountPath), 1u);
    clockShift = 31;  // tried again after 30 s
    const Reply exchanged = send(MessageType::accountStatus);
    EXPECT_TRUE(exchanged.affirmative);
    ASSERT_EQ(requestsTo(accountPath), 2u);
    EXPECT_THAT(store.requests().back().body, HasSubstr("&token=" + account.token));
    // The exchange must have stored a current statement. If the legacy one were still in the
    // vault, the restarted agent would send a third request.
    startAgent();
    EXPECT_TRUE(send(MessageType::accountStatus).affirmative);
    EXPECT_EQ(requestsTo(accountPath), 2u);
}

TEST_F(AccountTest, AnUnreadableVaultIsAStorageFailure) {
    {
        // The other account holds for this block alone; the status after the closing brace runs
        // under the usual one again.
        vault_testing::ScopedAccount other("NT SERVICE\\SomeoneElse");
        const Reply status = send(MessageType::accountStatus);
        EXPECT_EQ(status.status, ReplyStatus::storageError);
        EXPECT_EQ(status.code, "COFFRE_INDISPONIBLE");
        // The reply carries a reason for the log besides its code, so the cause of a vault failure
        // can be traced.
        EXPECT_FALSE(status.logReason.empty());
    }
    // Read again at the next request.
    EXPECT_EQ(send(MessageType::accountStatus).status, ReplyStatus::needsLogin);
}

}  // namespace

/*
 * Checks how a support token is kept and fetched: the holder's clock and expiry, and the way
 * tokenFor turns agent replies into either a held token or a Result saying why there is none. A
 * scripted agent stands behind the TokenAccess callbacks, so most tests run without waiting and
 * can count requests and pauses. An empty optional from tokenFor means that the holder now has a
 * usable token; a filled one carries the kind, text and retry delay. The last two tests turn to
 * callers sharing one holder, where useMutex lets one of them ask the agent while the others wait
 * in pauses.
 */
#include "app/support/support_token.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

namespace {

using namespace torva::nexory;
using namespace torva::nexory::supportsend;

// The flag defaults to false, so an ok reply built without it is one the token code must reject:
// the row "account without its flag" relies on that default.
Reply reply(ReplyStatus status, const std::string& code = "", bool flag = false, const std::string& blob = "") {
    Reply r;
    r.status = status;
    r.code = code;
    r.affirmative = flag;
    r.payload.assign(blob.begin(), blob.end());
    return r;
}

Reply tokenReply(const std::string& token) { return reply(ReplyStatus::ok, "", true, token); }

// An agent that answers from a script, one reply per request, and keeps
// what it was asked.
struct ScriptedAgent {
    // Replies leave from the front. Ones left over raise no error, so a test that cares how many
    // were used has to compare the request counts.
    std::deque<Reply> tokenReplies;
    std::deque<Reply> accountReplies;
    std::vector<MessageType> asked;
    int pauses = 0;

    // Both callbacks capture this, so the agent must outlive the TokenAccess it hands out. Any
    // type other than supportToken is answered from accountReplies.
    TokenAccess access() {
        return {[this](MessageType type) {
                    // Recorded before the queue is looked at, so a request beyond the script still
                    // shows in the counts.
                    asked.push_back(type);
                    auto& queue = type == MessageType::supportToken ? tokenReplies : accountReplies;
                    if (queue.empty()) return reply(ReplyStatus::internalError);
                    Reply r = queue.front();
                    queue.pop_front();
                    return r;
                },
                [this] {
                    // True lets tokenFor go on; false ends it as cancelled. Nothing sleeps here,
                    // which keeps long pending sequences quick.
                    ++pauses;
                    return true;
                }};
    }
    int tokenRequests() const { return static_cast<int>(std::count(asked.begin(), asked.end(), MessageType::supportToken)); }
    int accountRequests() const { return static_cast<int>(std::count(asked.begin(), asked.end(), MessageType::accountStatus)); }
};

TEST(SupportToken, AcceptableTexts) {
    EXPECT_TRUE(acceptableToken("abc.DEF-123_x"));
    EXPECT_TRUE(acceptableToken(std::string(2048, 'a')));
    // 2048 characters is the last accepted length, 2049 the first refused.
    EXPECT_FALSE(acceptableToken(std::string(2049, 'a')));
    EXPECT_FALSE(acceptableToken(""));
    EXPECT_FALSE(acceptableToken("a b"));
    EXPECT_FALSE(acceptableToken("a+b"));
    // The two bytes C3 A9 are the UTF-8 form of é: letters outside ASCII are refused.
    EXPECT_FALSE(acceptableToken("caf\xC3\xA9"));
}

TEST(SupportToken, HeldForFiveHundredFortySeconds) {
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The clock lambda reads now by reference, so each += below moves the holder's time without
    // sleeping.
    Token holder([&now] { return now; });
    EXPECT_EQ(holder.current(), "");
    holder.store("first");
    now += std::chrono::seconds(539);
    EXPECT_EQ(holder.current(), "first");

    // Still held: no agent request.
    ScriptedAgent agent;
    EXPECT_FALSE(tokenFor(holder, agent.access(), nullptr));
    EXPECT_TRUE(agent.asked.empty());

    // 539 + 1 = 540 seconds since the store: the token lapses at exactly 540, not after it.
    now += std::chrono::seconds(1);
    EXPECT_EQ(holder.current(), "");
    agent.tokenReplies.push_back(tokenReply("second"));
    EXPECT_FALSE(tokenFor(holder, agent.access(), nullptr));
    EXPECT_EQ(agent.tokenRequests(), 1);
    EXPECT_EQ(holder.current(), "second");
    holder.forget();
    EXPECT_EQ(holder.current(), "");
}

TEST(SupportToken, RepliesOfTheAgent) {
    const Reply ok = tokenReply("tok-1");
    const Reply pending = reply(ReplyStatus::pending);
    const Reply timeout = reply(ReplyStatus::timeout, "AGENT_TIMEOUT");
    const Reply missing = reply(ReplyStatus::agentMissing);
    const Reply login = reply(ReplyStatus::needsLogin, "ACCOUNT_NOT_CONNECTED");
    // Each row scripts the replies and gives the expected outcome. The text reads "token STATUS
    // CODE", with "-" where the reply has no usable code: "en cours" is not shaped like one and is
    // dropped. When the account check fails, its own status and code are the ones reported, as in
    // "token needsLogin LOGGED_OUT".
    const struct {
        const char* name;
        std::vector<Reply> tokens;
        std::vector<Reply> accounts;
        int kind;  // -1: a token is held afterwards
        const char* text;
        int retryAfter;
        int tokenRequests;
        int accountRequests;
    } cases[] = {
        {"ok", {ok}, {}, -1, "", 0, 1, 0},
        {"pending then ok", {pending, pending, ok}, {}, -1, "", 0, 3, 0},
        {"a blob with a space", {tokenReply("a b")}, {}, failed, "token ok -", 0, 1, 0},
        {"a blob with a plus", {tokenReply("a+b")}, {}, failed, "token ok -", 0, 1, 0},
        {"a blob too long", {tokenReply(std::string(2049, 'a'))}, {}, failed, "token ok -", 0, 1, 0},
        {"ok without its flag", {reply(ReplyStatus::ok, "", false, "tok")}, {}, failed, "token ok -", 0, 1, 0},
        {"sign-in renewed", {login, ok}, {reply(ReplyStatus::ok, "", true)}, -1, "", 0, 2, 1},
        {"sign-in lapsed twice", {login, login}, {reply(ReplyStatus::ok, "", true)}, signInNeeded,
         "token needsLogin ACCOUNT_NOT_CONNECTED", 0, 2, 1},
        {"account signed out", {login}, {reply(ReplyStatus::needsLogin, "LOGGED_OUT")}, signInNeeded,
         "token needsLogin LOGGED_OUT", 0, 1, 1},
        {"account without its flag", {login}, {reply(ReplyStatus::ok, "NOPE")}, failed, "token ok NOPE", 0, 1, 1},
        {"account unreachable", {login}, {reply(ReplyStatus::timeout)}, failed, "token timeout -", 0, 1, 1},
        {"timeout, missing, then ok", {timeout, missing, ok}, {}, -1, "", 0, 3, 0},
        {"three transient", {timeout, missing, timeout}, {}, failed, "token timeout AGENT_TIMEOUT", 0, 3, 0},
        {"protocol", {reply(ReplyStatus::protocolError, "ACCOUNT_API_REQUIRED")}, {}, closed,
         "token protocolError ACCOUNT_API_REQUIRED", 0, 1, 0},
        {"unavailable", {reply(ReplyStatus::needsNetwork, "SUPPORT_UNAVAILABLE")}, {}, closed,
         "token needsNetwork SUPPORT_UNAVAILABLE", 0, 1, 0},
        {"rate limited", {reply(ReplyStatus::needsNetwork, "SUPPORT_RATE_LIMITED")}, {}, rateLimited,
         "token needsNetwork SUPPORT_RATE_LIMITED", 120, 1, 0},
        {"offline", {reply(ReplyStatus::needsNetwork, "SUPPORT_UNREACHABLE")}, {}, failed,
         "token needsNetwork SUPPORT_UNREACHABLE", 0, 1, 0},
        {"tokens limited", {reply(ReplyStatus::denied, "SUPPORT_TOKENS_LIMITED")}, {}, rateLimited,
         "token denied SUPPORT_TOKENS_LIMITED", 300, 1, 0},
        {"denied", {reply(ReplyStatus::denied, "NEXORY_NOT_RECOGNISED")}, {}, refused,
         "token denied NEXORY_NOT_RECOGNISED", 0, 1, 0},
        {"a code that is no code", {reply(ReplyStatus::denied, "en cours")}, {}, refused, "token denied -", 0, 1, 0},
        {"storage", {reply(ReplyStatus::storageError)}, {}, failed, "token storageError -", 0, 1, 0},
        {"unnamed status", {reply(static_cast<ReplyStatus>(3))}, {}, failed, "token wrongMachine -", 0, 1, 0},
        {"status past the names", {reply(static_cast<ReplyStatus>(40))}, {}, failed, "token unknown -", 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAgent agent;
        agent.tokenReplies.assign(c.tokens.begin(), c.tokens.end());
        agent.accountReplies.assign(c.accounts.begin(), c.accounts.end());
        Token holder;
        const auto result = tokenFor(holder, agent.access(), nullptr);
        if (c.kind < 0) {
            // The streamed text is evaluated only when the expectation fails, that is when result
            // is filled, so the dereference never meets an empty optional.
            EXPECT_FALSE(result) << result->text;
            EXPECT_EQ(holder.current(), "tok-1");
        } else {
            // ASSERT leaves the whole test, not just this row, since the lines below dereference
            // result. Later rows are then not run.
            ASSERT_TRUE(result);
            EXPECT_EQ(result->kind, c.kind);
            EXPECT_EQ(result->text, c.text);
            EXPECT_EQ(result->retryAfter, c.retryAfter);
            EXPECT_EQ(result->number, 0);
            EXPECT_EQ(holder.current(), "");
        }
        EXPECT_EQ(agent.tokenRequests(), c.tokenRequests);
        EXPECT_EQ(agent.accountRequests(), c.accountRequests);
        // A pause before every token request but the first.
        EXPECT_EQ(agent.pauses, c.tokenRequests - 1);
    }
}

TEST(SupportToken, SeventyFivePendingRepliesFail) {
    ScriptedAgent agent;
    // 80 replies are more than the 75 allowed, so the stop comes from tokenFor's own limit. With a
    // shorter script the agent would answer internalError and the text would differ.
    agent.tokenReplies.assign(80, reply(ReplyStatus::pending));
    Token holder;
    const auto result = tokenFor(holder, agent.access(), nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, failed);
    EXPECT_EQ(result->text, "token pending -");
    EXPECT_EQ(agent.tokenRequests(), 75);
}

TEST(SupportToken, CancelledDuringAPause) {
    ScriptedAgent agent;
    agent.tokenReplies.assign(5, reply(ReplyStatus::pending));
    std::atomic<bool> cancel{false};
    // A copy whose pause can be replaced; its request callback still records into agent.
    TokenAccess access = agent.access();
    int pauses = 0;
    access.pause = [&] {
        // Trace: request 1, pause 1 goes on, request 2, pause 2 sets the flag and returns false.
        // No third request follows.
        if (++pauses == 2) cancel = true;
        return !cancel.load();
    };
    Token holder;
    const auto result = tokenFor(holder, access, &cancel);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, cancelled);
    EXPECT_EQ(result->text, "cancelled");
    EXPECT_EQ(agent.tokenRequests(), 2);
}

TEST(SupportToken, ABusyHolderIsWaitedForInPauses) {
    Token holder;
    std::unique_lock held(holder.useMutex);

    // The other caller never lets go: 100 further attempts, then busy.
    int pauses = 0;
    // ++pauses > 0 is a way to count and return true in one expression. The first attempt and the
    // 100 further ones give the 101 pauses expected below.
    const auto busy = tokenFor(holder, {[](MessageType) { return tokenReply("x"); }, [&] { return ++pauses > 0; }}, nullptr);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->kind, failed);
    EXPECT_EQ(busy->text, "token busy");
    EXPECT_EQ(pauses, 101);

    // A cancel while waiting for the holder.
    std::atomic<bool> cancel{true};
    // The trailing underscore keeps the variable from hiding the enumerator cancelled, which the
    // check below needs.
    const auto cancelled_ = tokenFor(holder, {[](MessageType) { return tokenReply("x"); }, [&] { return !cancel.load(); }}, &cancel);
    ASSERT_TRUE(cancelled_);
    EXPECT_EQ(cancelled_->kind, cancelled);

    // The first caller stores its token meanwhile: the second finds it and asks nothing.
    int asked = 0;
    const auto found = tokenFor(holder,
                                {[&](MessageType) {
                                     ++asked;
                                     return tokenReply("y");
                                 },
                                 [&] {
                                     // The pause may be called again after the release, and
                                     // unlocking a unique_lock that no longer owns its mutex
                                     // throws.
                                     if (held.owns_lock()) {
                                         // Stored before the unlock, so whoever gets the mutex
                                         // next already finds the token. That zero requests follow
                                         // shows that tokenFor looks at the holder again once it
                                         // has the mutex.
                                         holder.store("from-the-first");
                                         held.unlock();
                                     }
                                     return true;
                                 }},
                                nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(holder.current(), "from-the-first");
}

TEST(SupportToken, TwoJobsAtOnceMakeOneAgentRequest) {
    Token holder;
    std::atomic<int> asked{0};
    const TokenAccess access{[&](MessageType) {
                                 ++asked;
                                 // The slow answer keeps one thread inside its request while the
                                 // other arrives. The other pauses 5 ms at a time, about ten
                                 // times, well below the 100 attempts after which it would report
                                 // busy.
                                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                 return tokenReply("shared");
                             },
                             [] {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                 return true;
                             }};
    // Each thread writes only its own optional, and both are read after the joins, so they need no
    // lock.
    std::optional<Result> first, second;
    std::thread a([&] { first = tokenFor(holder, access, nullptr); });
    std::thread b([&] { second = tokenFor(holder, access, nullptr); });
    a.join();
    b.join();
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(asked.load(), 1);
}

}  // namespace

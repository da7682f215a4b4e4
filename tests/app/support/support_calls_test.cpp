/*
 * Checks how support calls get a token, send a request and turn the answer into an outcome,
 * without a network or a real agent. A Scripted object builds an Engine::Host whose fetch and
 * agent functions take their answers from queues and record what was asked. authorised() sends
 * with the holder's token or one asked from the agent, and sets an outcome itself when the token
 * step fails; other answers come back without one, for classify() to judge. Jobs carry the cancel
 * flag and the progress. The host functions point back into their Scripted object, which must
 * outlive them.
 */
#include "app/support/support_calls.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace torva::nexory;
using namespace torva::nexory::inbox;

// A retryAfter of -1 stands for an answer that names no waiting time.
supportsend::Answer answer(int status, const std::string& body = "", int retryAfter = -1) {
    supportsend::Answer a;
    a.status = status;
    a.body = body;
    a.retryAfter = retryAfter;
    return a;
}

// Takes the same values as answer() but fills the type classify() reads, so a status can be judged
// without running a request.
CallResult result(int status, const std::string& body = "", int retryAfter = -1) {
    CallResult r;
    r.status = status;
    r.body = body;
    r.retryAfter = retryAfter;
    return r;
}

// Seconds are rounded up to whole minutes and held between 1 and 60: 61 gives 2, 7200 would be 120
// but gives 60, and both 0 and the absent value -1 give 1.
TEST(SupportCalls, WaitMinutes) {
    EXPECT_EQ(waitMinutes(-1), 1);
    EXPECT_EQ(waitMinutes(0), 1);
    EXPECT_EQ(waitMinutes(1), 1);
    EXPECT_EQ(waitMinutes(60), 1);
    EXPECT_EQ(waitMinutes(61), 2);
    EXPECT_EQ(waitMinutes(7200), 60);
}

TEST(SupportCalls, StatusToOutcome) {
    // Rows with the same status show what else decides. A 404 closes only when notFoundCloses is
    // set, and a bare 413 blames the file or the message depending on pictures. A 422 goes by its
    // code instead, whatever pictures says. For a 429, detail is the wait in minutes, so 61
    // seconds become 2.
    const struct {
        int status;
        std::string body;
        int retryAfter;
        bool notFoundCloses;
        bool pictures;
        int kind;
        int detail;
        bool closed;
    } cases[] = {
        {0, "", -1, false, false, network, 0, false},
        {408, "", -1, false, false, network, 0, false},
        {401, R"({"code":"UNAUTHENTICATED"})", -1, false, false, signIn, 0, false},
        {403, R"({"code":"ACCOUNT_DISABLED"})", -1, false, false, accountDisabled, 0, false},
        {403, R"({"code":"FORBIDDEN"})", -1, false, false, refusedKind, 0, false},
        {404, "", -1, true, false, none, 0, true},
        {404, "", -1, false, false, notFound, 0, false},
        {410, R"({"code":"THREAD_GONE"})", -1, false, false, refusedKind, 0, false},
        {503, "", -1, false, false, none, 0, true},
        {413, "", -1, false, false, messageInvalid, 0, false},
        {413, "", -1, false, true, fileInvalid, 0, false},
        {422, R"({"code":"SUPPORT_MESSAGE_INVALID"})", -1, false, true, messageInvalid, 0, false},
        {422, R"({"code":"SUPPORT_FILE_INVALID"})", -1, false, false, fileInvalid, 0, false},
        {422, R"({"code":"SUPPORT_PRODUCT_INVALID"})", -1, false, false, refusedKind, 0, false},
        {429, "", 61, false, false, inbox::wait, 2, false},
        {429, "", -1, false, false, inbox::wait, 1, false},
        {429, "", 7200, false, false, inbox::wait, 60, false},
        {302, "", -1, false, false, refusedKind, 0, false},
        {499, "", -1, false, false, refusedKind, 0, false},
        {500, "", -1, false, false, server, 0, false},
        {502, "", -1, true, false, server, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        const Outcome outcome = classify(result(c.status, c.body, c.retryAfter), c.notFoundCloses, c.pictures);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.detail, c.detail);
        EXPECT_EQ(outcome.closed, c.closed);
        // Even the rows that close, such as 503, leave this flag unset; TokenStepFailures shows
        // the failure that sets it.
        EXPECT_FALSE(outcome.closedEverywhere);
    }
}

// An HTTPS service and an agent that answer from scripts.
struct Scripted {
    std::deque<supportsend::Answer> answers;
    std::vector<supporthttp::Request> requests;
    std::vector<std::string> tokens;  // the bearer token of each request
    std::deque<Reply> agentReplies;
    int agentRequests = 0;

    // The functions capture this, so a test may refill the queues after building the host, and a
    // copied host still reports to the same object.
    Engine::Host host() {
        Engine::Host h;
        h.origin = [] { return std::string("https://store.example.test"); };
        h.fetch = [this](const supporthttp::Request& request, const supporthttp::Progress& progress,
                         const std::atomic<bool>*) {
            requests.push_back(request);
            tokens.push_back(request.bearerToken);
            // Completes the progress at once, which is what lets the reply test expect 1.0 in its
            // job.
            if (progress) progress(1.0);
            // With the script used up the answer is a 500, so an unexpected extra request shows as
            // a server error instead of reading an empty queue.
            supportsend::Answer a = answers.empty() ? answer(500) : answers.front();
            if (!answers.empty()) answers.pop_front();
            return a;
        };
        h.agent = [this](MessageType, const std::atomic<bool>*) {
            // Counted before the token is named, so the first token is "token-1". Scripted replies
            // count too: after one of them, the next default token is "token-2".
            ++agentRequests;
            Reply r;
            if (!agentReplies.empty()) {
                r = agentReplies.front();
                agentReplies.pop_front();
            } else {
                r.status = ReplyStatus::ok;
                r.affirmative = true;
                const std::string token = "token-" + std::to_string(agentRequests);
                r.payload.assign(token.begin(), token.end());
            }
            return r;
        };
        // No pause between token attempts, so that repeated attempts cost the tests no time.
        h.pauseMs = 0;
        return h;
    }
};

Reply agentReply(ReplyStatus status, const std::string& code) {
    Reply r;
    r.status = status;
    r.code = code;
    return r;
}

// One holder serves three calls in a row, so each part starts from the token the part before left
// behind, and the counts of requests and agent calls add up over the whole test.
TEST(SupportCalls, ARefusedTokenIsRenewedOnce) {
    Scripted s;
    const auto host = s.host();
    auto holder = std::make_shared<supportsend::Token>();
    Engine::Job job;
    // A call without a body goes out as a GET; the reply test passes one and gets a POST.
    const Call list{threadsPath, nullptr, threadAnswerLimit};

    s.answers = {answer(401, R"({"code":"SUPPORT_TOKEN_INVALID"})"), answer(200, "{}")};
    CallResult r = authorised(host, job, holder, list);
    EXPECT_EQ(r.status, 200);
    // No outcome is set for an answer that got past the token step; the caller still has to pass
    // it to classify().
    EXPECT_FALSE(r.outcome);
    EXPECT_EQ(r.note, "inbox: token refused, again");
    EXPECT_EQ(s.tokens, (std::vector<std::string>{"token-1", "token-2"}));
    EXPECT_EQ(s.requests[0].url, "https://store.example.test/api/v2/nexory/support/threads");
    EXPECT_EQ(s.requests[0].method, "GET");
    EXPECT_EQ(s.requests[0].answerLimit, 524288u);
    EXPECT_EQ(holder->current(), "token-2");

    // Refused twice, and a 401 without a body counts as a refused token.
    s.answers = {answer(401, R"({"code":"SUPPORT_TOKEN_INVALID"})"), answer(401)};
    r = authorised(host, job, holder, list);
    ASSERT_TRUE(r.outcome);
    EXPECT_EQ(r.outcome->kind, signIn);
    EXPECT_EQ(r.note, "inbox: token refused twice");
    // The refused token is dropped from the holder, so it can't be sent again by a later call.
    EXPECT_EQ(holder->current(), "");
    // Two tokens for the first call and one for the second, which began with the stored "token-2".
    EXPECT_EQ(s.agentRequests, 3);

    // UNAUTHENTICATED keeps the token and ends with that answer.
    holder->store("kept");
    s.answers = {answer(401, R"({"code":"UNAUTHENTICATED"})")};
    r = authorised(host, job, holder, list);
    EXPECT_EQ(r.status, 401);
    EXPECT_FALSE(r.outcome);
    EXPECT_EQ(holder->current(), "kept");
    // Two requests, two more, then a single one: this 401 brings no second try.
    EXPECT_EQ(s.requests.size(), 5u);
    EXPECT_EQ(classify(r, true, false).kind, signIn);
}

TEST(SupportCalls, TokenStepFailures) {
    const struct {
        Reply reply;
        int kind;
        int detail;
        bool closed;
        const char* note;
    } cases[] = {
        {agentReply(ReplyStatus::needsNetwork, "SUPPORT_UNAVAILABLE"), none, 0, true,
         "inbox: no token, token needsNetwork SUPPORT_UNAVAILABLE"},
        {agentReply(ReplyStatus::needsLogin, "LOGGED_OUT"), signIn, 0, false, "inbox: no token, token needsLogin LOGGED_OUT"},
        {agentReply(ReplyStatus::denied, "SUPPORT_TOKENS_LIMITED"), inbox::wait, 5, false,
         "inbox: no token, token denied SUPPORT_TOKENS_LIMITED"},
        {agentReply(ReplyStatus::denied, "NEXORY_NOT_RECOGNISED"), refusedKind, 0, false,
         "inbox: no token, token denied NEXORY_NOT_RECOGNISED"},
        {agentReply(ReplyStatus::storageError, ""), network, 0, false, "inbox: no token, token storageError -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        Scripted s;
        // The same reply twice, so that a second token attempt would fail alike; with one, the
        // default reply would hand out a token.
        s.agentReplies = {c.reply, c.reply};
        const auto host = s.host();
        Engine::Job job;
        const CallResult r = authorised(host, job, std::make_shared<supportsend::Token>(), Call{threadsPath});
        ASSERT_TRUE(r.outcome);
        EXPECT_EQ(r.outcome->kind, c.kind);
        EXPECT_EQ(r.outcome->detail, c.detail);
        EXPECT_EQ(r.outcome->closed, c.closed);
        // A token failure that closes does so everywhere, unlike the closing answers in
        // StatusToOutcome.
        EXPECT_EQ(r.outcome->closedEverywhere, c.closed);
        // The note ends with the agent's code, or with "-" when the reply has none, as in the
        // storageError row.
        EXPECT_EQ(r.note, c.note);
        EXPECT_TRUE(s.requests.empty());
    }
}

// Without a holder or without an agent function no token can be had, so both end with the same
// note and before any request.
TEST(SupportCalls, NoHolderNoRequest) {
    Scripted s;
    Engine::Job job;
    CallResult r = authorised(s.host(), job, nullptr, Call{threadsPath});
    ASSERT_TRUE(r.outcome);
    EXPECT_EQ(r.outcome->kind, refusedKind);
    EXPECT_EQ(r.note, "inbox: no token holder");
    Engine::Host noAgent = s.host();
    noAgent.agent = nullptr;
    r = authorised(noAgent, job, std::make_shared<supportsend::Token>(), Call{threadsPath});
    EXPECT_EQ(r.note, "inbox: no token holder");
    EXPECT_TRUE(s.requests.empty());
}

TEST(SupportCalls, CancelledWhileTheRequestRuns) {
    Scripted s;
    Engine::Host host = s.host();
    Engine::Job job;
    // Replaces the scripted fetch to raise the flag in mid-request. The 200 must not win over it:
    // authorised() has to look at the flag again after the exchange.
    host.fetch = [&job](const supporthttp::Request&, const supporthttp::Progress&, const std::atomic<bool>*) {
        job.cancel = true;  // raised while the exchange ran; the answer came anyway
        return answer(200, "{}");
    };
    EXPECT_TRUE(authorised(host, job, std::make_shared<supportsend::Token>(), Call{threadsPath}).cancelled);

    // A cancel in the pause between two token attempts.
    Engine::Job paused;
    Engine::Host slow = s.host();
    slow.pauseMs = 1;
    int asked = 0;
    slow.agent = [&](MessageType, const std::atomic<bool>*) {
        // A pending reply makes authorised() ask again. The flag goes up during the second ask,
        // and the count of 2 shows that no third one follows.
        if (++asked == 2) paused.cancel = true;
        return agentReply(ReplyStatus::pending, "EN_COURS");
    };
    const CallResult r = authorised(slow, paused, std::make_shared<supportsend::Token>(), Call{threadsPath});
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.outcome);
    EXPECT_EQ(asked, 2);
}

TEST(SupportCalls, RepliesPostTheirBodyWithProgress) {
    Scripted s;
    s.answers = {answer(201, "{}")};
    const auto host = s.host();
    Engine::Job job;
    supportsend::Body body;
    body.contentType = "multipart/form-data; boundary=B";
    body.bytes = "--B--\r\n";
    const std::string path = repliesPath(juce::String("00000000-0000-4000-8000-000000000001"));
    const CallResult r = authorised(host, job, std::make_shared<supportsend::Token>(), Call{path, &body, threadAnswerLimit});
    EXPECT_EQ(r.status, 201);
    ASSERT_EQ(s.requests.size(), 1u);
    EXPECT_EQ(s.requests[0].method, "POST");
    EXPECT_EQ(s.requests[0].url, "https://store.example.test/api/v2/nexory/support/threads/00000000-0000-4000-8000-000000000001/replies");
    // The request points at the caller's own body, so the body has to live until the call returns.
    EXPECT_EQ(s.requests[0].body, &body);
    EXPECT_EQ(s.requests[0].answerLimit, 524288u);
    EXPECT_FLOAT_EQ(job.progress.load(), 1.0f);
}

}  // namespace

/*
 * Checks the request rules of supporthttp on literal tables, then sends real exchanges to a store
 * double that plays scripted answers. The fixture tests queue an answer for a path, call perform,
 * and compare the returned answer with what the double recorded, so queueing has to come before
 * the call. An HTTP error status counts as an answer and leaves errorText empty, while a failed
 * exchange puts the failing step there. Cancellation is reported through its own flag, because
 * status 0 alone also covers refusals, network failures and timeouts.
 */
#include "app/core/support_http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/core/app_settings.h"
#include "platform/http/http.h"
#include "support/store_double.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;
using namespace std::chrono_literals;
using testing_support::jsonString;
using testing_support::StoreDouble;

// Ends without a slash: the paths appended below bring their own, ":99999" can be put straight
// after the host, and the bare origin serves as an address without a path.
const std::string origin = appsettings::storeOrigin;
const std::string daysUrl = origin + "/api/v2/nexory/usage/days";

// Leaves anonymous at its default even when the token is empty, because a GET may go without a
// token but is refused when it is marked anonymous.
supporthttp::Request get(const std::string& url, const std::string& token = "") {
    supporthttp::Request r;
    r.method = "GET";
    r.url = url;
    r.bearerToken = token;
    return r;
}

// The request keeps a pointer to the body, so the body must outlive the request and must not be a
// temporary. An empty token marks the request anonymous, since a POST with neither a token nor
// that mark is refused.
supporthttp::Request post(const std::string& url, const supportsend::Body& body, const std::string& token) {
    supporthttp::Request r;
    r.method = "POST";
    r.url = url;
    r.body = &body;
    r.bearerToken = token;
    r.anonymous = token.empty();
    return r;
}

// Builds the JSON list with one answer that StoreDouble::queue takes. The extra text is pasted in
// unescaped as further members, without a leading comma: status 204 with "no_body":true becomes
// [{"status":204,"no_body":true}].
std::string answerWith(int status, const std::string& extra = "") {
    return "[{\"status\":" + std::to_string(status) + (extra.empty() ? "" : "," + extra) + "}]";
}

// ---- rules checked before any network use ----------------------------------

TEST(SupportHttpRules, AddressTable) {
    struct Case {
        std::string url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://store.nexory.localtest/api/v2/x", true},
        {"https://store.nexory.localtest:8443/a", true},
        {"https://h/", true},
        {"http://store.nexory.localtest/api", false},
        {"HTTPS://store.nexory.localtest/api", false},
        {"https://", false},
        {"https:///api", false},
        {"https://store.nexory.localtest", false},  // no path
        {"https://store.nexory.localtest/a?b=1", false},
        {"https://store.nexory.localtest/a#b", false},
        {"https://store.nexory.localtest/a%20b", false},
        {"https://user@store.nexory.localtest/a", false},
        {"https://store.nexory.localtest/a\\b", false},
        {"https://store.nexory.localtest/a\"b", false},
        {"https://store.nexory.localtest/a b", false},
        {"https://store.nexory.localtest/a\tb", false},
        {"https://store.nexory.localtest/\xC3\xA9", false},
        {"https://h/" + std::string(502, 'a'), true},  // 512 bytes
        {"https://h/" + std::string(503, 'a'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(supporthttp::isAllowedUrl(c.url), c.allowed) << c.url;
}

// A GET takes no body and no anonymous mark; a POST needs a body and exactly one of token or
// anonymous mark. Other methods, including a lower-case "get", are refused. A token may have up to
// 2048 characters, and a space or a plus in it is enough to refuse the request.
TEST(SupportHttpRules, MethodBodyTokenTable) {
    const supportsend::Body body{"application/json", "{}"};
    struct Case {
        const char* name;
        std::string method;
        bool withBody;
        std::string token;
        bool anonymous;
        bool accepted;
    };
    const Case cases[] = {
        {"get without token", "GET", false, "", false, true},
        {"get with token", "GET", false, "abc.DEF_1-2", false, true},
        {"get with body", "GET", true, "", false, false},
        {"post with token", "POST", true, "tok", false, true},
        {"post without body", "POST", false, "tok", false, false},
        {"post without token", "POST", true, "", false, false},
        {"anonymous post", "POST", true, "", true, true},
        {"anonymous post with token", "POST", true, "tok", true, false},
        {"anonymous get", "GET", false, "", true, false},
        {"put", "PUT", true, "tok", false, false},
        {"lower-case get", "get", false, "", false, false},
        {"token of 2048", "POST", true, std::string(2048, 'a'), false, true},
        {"token of 2049", "POST", true, std::string(2049, 'a'), false, false},
        {"token with a space", "POST", true, "ab cd", false, false},
        {"token with a plus", "POST", true, "ab+cd", false, false},
    };
    for (const auto& c : cases) {
        supporthttp::Request r;
        r.method = c.method;
        // The address is a valid one in every row, so that the outcome depends only on method,
        // body, token and mark.
        r.url = daysUrl;
        r.body = c.withBody ? &body : nullptr;
        r.bearerToken = c.token;
        r.anonymous = c.anonymous;
        EXPECT_EQ(r.isWellFormed(), c.accepted) << c.name;
    }
}

// ---- exchanges with the store double ----------------------------------------

class SupportHttp : public testing_support::MachineTest {
protected:
    // GoogleTest builds a new fixture object for each test, so the recorded requests counted in a
    // test are its own.
    StoreDouble store;
};

TEST_F(SupportHttp, RefusedRequestsNeverReachTheNetwork) {
    const supportsend::Body body{"application/json", "{}"};
    // The copies in this list share the pointer to the one body above, which lives until the end
    // of the test.
    std::vector<supporthttp::Request> refused;
    refused.push_back(get("http://store.nexory.localtest/api/v2/nexory/support/threads"));
    refused.push_back(get(origin + "/api/v2/nexory/support/threads?page=2"));
    refused.push_back(get(origin + "/api/v2/nexory/support/threads#top"));
    refused.push_back(get("https:///api/v2/nexory/support/threads"));
    refused.push_back(get(origin));
    // The path alone is 601 bytes, over the 512 allowed for the whole address.
    refused.push_back(get(origin + "/" + std::string(600, 'a')));
    auto withBody = get(origin + "/a");
    withBody.body = &body;
    refused.push_back(withBody);
    // Starts from a request that would be accepted and takes one thing away, so that the refusal
    // can only come from the missing body.
    auto noBody = post(origin + "/a", body, "tok");
    noBody.body = nullptr;
    refused.push_back(noBody);
    // post() has marked this request anonymous because its token is empty; clearing the mark
    // leaves a POST with no statement about its sender.
    auto noToken = post(origin + "/a", body, "");
    noToken.anonymous = false;
    refused.push_back(noToken);
    auto anonymousWithToken = post(origin + "/a", body, "tok");
    anonymousWithToken.anonymous = true;
    refused.push_back(anonymousWithToken);
    refused.push_back(post(origin + "/a", body, std::string(2049, 'a')));
    refused.push_back(post(origin + "/a", body, "to ken"));

    for (const auto& r : refused) {
        // The empty progress callback and the null cancel flag are both permitted: they mean that
        // nobody listens and nobody cancels.
        const auto answer = supporthttp::perform(r, {}, nullptr);
        EXPECT_EQ(answer.status, 0) << r.url;
        EXPECT_EQ(answer.errorText, "address or token refused here") << r.url;
        EXPECT_TRUE(answer.body.empty());
        EXPECT_FALSE(answer.cancelled);
    }
    // The refusal must come before sending, so the double has nothing on record.
    EXPECT_TRUE(store.requests().empty());
}

TEST_F(SupportHttp, PostCarriesItsHeadersTokenAndBody) {
    const supportsend::Body body{"application/json", R"({"v":2,"days":[{"day":"2031-03-04"}]})"};
    store.control("POST", "/usage", R"({"days":["200"]})");
    const auto answer = supporthttp::perform(post(daysUrl, body, "usage.Token_1-x"), {}, nullptr);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"accepted":["2031-03-04"],"refused":[]})");
    EXPECT_EQ(answer.errorText, "");
    // -1 stands for an answer without a usable Retry-After, which keeps it apart from a wait of 0
    // seconds.
    EXPECT_EQ(answer.retryAfter, -1);

    const auto requests = store.requests();
    // An assertion rather than an expectation, because requests[0] below would be out of range on
    // an empty list.
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/v2/nexory/usage/days");
    EXPECT_EQ(r.body, body.bytes);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    // The request holds the bare token; the "Bearer " prefix is added when the header is written.
    EXPECT_EQ(r.header("Authorization"), "Bearer usage.Token_1-x");
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    EXPECT_EQ(r.header("Accept"), "application/json, application/problem+json");
    EXPECT_EQ(r.header("User-Agent"), "Harbelle Nexory");
}

TEST_F(SupportHttp, AnonymousPostAndPlainGetCarryNoToken) {
    const supportsend::Body body{"application/json", R"({"kind":"install"})"};
    EXPECT_EQ(supporthttp::perform(post(origin + "/api/v2/nexory/incidents", body, ""), {}, nullptr).status, 200);
    const auto health = supporthttp::perform(get(origin + "/api/v1/nexory/health"), {}, nullptr);
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, R"({"status":"ok"})");
    const auto requests = store.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The looked-up header tests false when it was not sent. Neither the anonymous POST nor the
    // GET without a token may carry an Authorization header, not even one with an empty value.
    EXPECT_FALSE(requests[0].header("Authorization"));
    EXPECT_FALSE(requests[1].header("Authorization"));
    // Content-Type belongs to the body, so a GET goes without it.
    EXPECT_FALSE(requests[1].header("Content-Type"));
    EXPECT_EQ(requests[1].method, "GET");
}

TEST_F(SupportHttp, AnswersComeBackAsTheyAre) {
    // A refused token, a redirect that is not followed, an empty 204, bytes
    // that are not UTF-8, a server error.
    store.acceptTokens("support", {"good"});
    // "stale" is not among the accepted tokens. The 401 is still a complete HTTP answer: its body
    // is kept and errorText stays empty.
    const auto refusedToken = supporthttp::perform(get(origin + "/api/v2/nexory/support/threads", "stale"), {}, nullptr);
    EXPECT_EQ(refusedToken.status, 401);
    EXPECT_EQ(refusedToken.body, R"({"code":"TOKEN_INVALID"})");
    EXPECT_EQ(refusedToken.errorText, "");

    // The Location names a path that is looked for among the recorded requests at the end, so a
    // client that followed the redirect would be noticed there as well as by the status.
    store.queue("/moved", answerWith(302, R"("headers":{"Location":"https://store.nexory.localtest/elsewhere"},"body":"see elsewhere")"));
    const auto moved = supporthttp::perform(get(origin + "/moved"), {}, nullptr);
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.body, "see elsewhere");

    store.queue("/empty", answerWith(204, R"("no_body":true)"));
    const auto empty = supporthttp::perform(get(origin + "/empty"), {}, nullptr);
    EXPECT_EQ(empty.status, 204);
    EXPECT_EQ(empty.body, "");
    EXPECT_EQ(empty.errorText, "");

    store.queue("/bytes", answerWith(200, R"("body_hex":"7b22a0c328ff7d")"));
    // The seven bytes 7b 22 a0 c3 28 ff 7d must come back unchanged. A conversion to text on the
    // way would replace a0, c3 and ff, which form no valid UTF-8 here.
    EXPECT_EQ(supporthttp::perform(get(origin + "/bytes"), {}, nullptr).body, std::string("{\"\xA0\xC3(\xFF}"));

    store.queue("/broken", answerWith(500, R"("json":{"code":"INTERNAL"})"));
    const auto broken = supporthttp::perform(get(origin + "/broken"), {}, nullptr);
    EXPECT_EQ(broken.status, 500);
    EXPECT_EQ(broken.body, R"({"code":"INTERNAL"})");
    EXPECT_EQ(broken.errorText, "");

    const auto requests = store.requests();
    // Five calls and five recorded requests: neither the 401 nor the 500 is tried again, and the
    // redirect causes no sixth.
    ASSERT_EQ(requests.size(), 5u);
    for (const auto& r : requests) EXPECT_NE(r.path, "/elsewhere");
}

TEST_F(SupportHttp, AnswerLimit) {
    // Announced by Content-Length and, without it, read until the end.
    for (const std::string framing : {"", R"(,"close_delimited":true)"}) {
        // The framing text begins with its own comma because it is appended after other members of
        // the same JSON object.
        store.queue("/at", answerWith(200, R"("repeat":{"text":"x","count":4096})" + framing));
        store.queue("/over", answerWith(429, R"("headers":{"Retry-After":"30"},"repeat":{"text":"x","count":4097})" + framing));
        auto at = get(origin + "/at");
        at.answerLimit = 4096;
        const auto atAnswer = supporthttp::perform(at, {}, nullptr);
        EXPECT_EQ(atAnswer.status, 200) << framing;
        EXPECT_EQ(atAnswer.body, std::string(4096, 'x')) << framing;
        EXPECT_EQ(atAnswer.errorText, "") << framing;

        auto over = get(origin + "/over");
        over.answerLimit = 4096;
        // One byte over the limit drops the whole body instead of cutting it at 4096. Status and
        // Retry-After survive and errorText stays empty, so a caller sees the excess only as an
        // empty body.
        const auto overAnswer = supporthttp::perform(over, {}, nullptr);
        EXPECT_EQ(overAnswer.status, 429) << framing;
        EXPECT_EQ(overAnswer.body, "") << framing;
        EXPECT_EQ(overAnswer.errorText, "") << framing;
        EXPECT_EQ(overAnswer.retryAfter, 30) << framing;
        EXPECT_FALSE(overAnswer.cancelled);
    }
}

TEST_F(SupportHttp, RetryAfterOfTheAnswer) {
    struct Case {
        int status;
        std::string header;  // empty: no Retry-After
        int expected;
    };
    // Only a plain number of seconds is taken, and 1200000 is already too large; the date form
    // gives -1 as well. The status plays no part: a 401 with "60" yields 60.
    const Case cases[] = {
        {429, "120", 120},
        {503, "7", 7},
        {429, "1200000", -1},
        {503, "Wed, 21 Oct 2037 07:28:00 GMT", -1},
        {429, "", -1},
        {401, "60", 60},
    };
    for (const auto& c : cases) {
        // Ends with a comma so that the "json" member can follow; without a header the whole
        // member is left out, giving an answer with no Retry-After at all.
        const std::string headers = c.header.empty() ? "" : R"("headers":{"Retry-After":)" + jsonString(c.header) + "},";
        store.queue("/later", answerWith(c.status, headers + R"("json":{"code":"SLOW_DOWN"})"));
        const auto answer = supporthttp::perform(get(origin + "/later"), {}, nullptr);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.retryAfter, c.expected) << c.header;
        EXPECT_EQ(answer.body, R"({"code":"SLOW_DOWN"})");
    }
}

TEST_F(SupportHttp, UploadProgress) {
    const supportsend::Body body{"application/octet-stream", std::string(3 * 1024 * 1024, 'p')};
    for (const bool asynchronous : {false, true}) {
        // A server slow to read the body makes the upload go in several steps.
        store.queue("/upload", answerWith(200, R"("read_delay_ms":300,"json":{"id":"r1"})"));
        auto r = post(origin + "/upload", body, "tok");
        r.asynchronous = asynchronous;
        std::vector<double> fractions;
        // The fractions are collected by reference, which works because perform returns only after
        // the upload and its answer are done.
        const auto answer = supporthttp::perform(r, [&](double f) { fractions.push_back(f); }, nullptr);
        EXPECT_EQ(answer.status, 200);
        ASSERT_FALSE(fractions.empty());
        EXPECT_EQ(fractions.back(), 1.0);
        // Strictly rising, so the same fraction is not reported twice; together with the check on
        // the last element, 1.0 is reported once, at the end.
        for (std::size_t i = 1; i < fractions.size(); ++i) EXPECT_LT(fractions[i - 1], fractions[i]);
        for (const double f : fractions) EXPECT_GT(f, 0.0);
        // An asynchronous upload hands over the body in a single send, so the only fraction to
        // report is the final 1.0. The synchronous one goes in pieces and reports in between.
        if (asynchronous)
            EXPECT_EQ(fractions.size(), 1u);
        else
            EXPECT_GT(fractions.size(), 1u);
    }
    const auto requests = store.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body.size(), body.bytes.size());
}

TEST_F(SupportHttp, CancelFlag) {
    // Set before the call, so perform has to return without contacting the store. Unlike a refused
    // request, the answer is marked cancelled and has no error text.
    std::atomic<bool> cancel{true};
    const supportsend::Body body{"application/json", "{}"};
    const auto early = supporthttp::perform(post(daysUrl, body, "tok"), {}, &cancel);
    EXPECT_TRUE(early.cancelled);
    EXPECT_EQ(early.status, 0);
    EXPECT_EQ(early.errorText, "");
    EXPECT_TRUE(store.requests().empty());

    // Cancelled during the upload: at once, without an error text when the
    // upload goes piecewise, with "aborted" when it waits on one send.
    const supportsend::Body big{"application/octet-stream", std::string(32 * 1024 * 1024, 'c')};
    for (const bool asynchronous : {false, true}) {
        // The server holds back for 5000 ms while the flag is set after about 400 ms. Returning in
        // under 4000 ms therefore shows that the upload was interrupted, not waited out.
        store.queue("/upload", answerWith(200, R"("read_delay_ms":5000)"));
        auto r = post(origin + "/upload", big, "tok");
        r.asynchronous = asynchronous;
        // Each round needs its own flag, as the previous one was left set. The thread refers to
        // it, so it must be joined before the round ends.
        std::atomic<bool> flag{false};
        std::thread setter([&] {
            std::this_thread::sleep_for(400ms);
            flag = true;
        });
        const auto started = std::chrono::steady_clock::now();
        const auto cancelled = supporthttp::perform(r, {}, &flag);
        setter.join();
        EXPECT_TRUE(cancelled.cancelled);
        EXPECT_EQ(cancelled.status, 0);
        // 995 is the Windows code ERROR_OPERATION_ABORTED, which the pending send ends with when
        // it is cancelled; the text in front names the step.
        EXPECT_EQ(cancelled.errorText, asynchronous ? "send winhttp 995" : "");
        EXPECT_LT(std::chrono::steady_clock::now() - started, 4000ms);
    }
}

TEST_F(SupportHttp, CancelWhileReadingKeepsWhatArrived) {
    // The body is dripped out with pauses of 100 ms, so that the flag set after 800 ms falls in
    // the middle of reading.
    store.queue("/slow", answerWith(200, R"("repeat":{"text":"s","count":40960},"drip_ms":100)"));
    std::atomic<bool> cancel{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(800ms);
        cancel = true;
    });
    const auto answer = supporthttp::perform(get(origin + "/slow"), {}, &cancel);
    setter.join();
    EXPECT_TRUE(answer.cancelled);
    // The status line had arrived before the cancellation and is kept, together with the part of
    // the body read so far. A caller must look at the cancelled flag, since status 200 alone does
    // not mean a complete body.
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.errorText, "");
    EXPECT_FALSE(answer.body.empty());
    EXPECT_LT(answer.body.size(), 40960u);
    EXPECT_EQ(answer.body, std::string(answer.body.size(), 's'));
}

TEST_F(SupportHttp, TimeOutsAndDeadline) {
    supporthttp::Timing quick;
    // Only the receive limit is shortened; the server stays silent for 5000 ms, so waiting for the
    // answer fails first. 12002 is WinHTTP's timeout error.
    quick.receive = 1000ms;
    store.queue("/silent", answerWith(200, R"("delay_ms":5000)"));
    const auto silent = supporthttp::perform(get(origin + "/silent"), {}, nullptr, quick);
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.errorText, "answer winhttp 12002");
    EXPECT_FALSE(silent.cancelled);

    supporthttp::Timing shortDeadline;
    // The deadline bounds the exchange as a whole. In the dripping answer data keeps arriving, so
    // a limit on a single wait would not end it.
    shortDeadline.deadline = 1000ms;
    store.queue("/drip", answerWith(200, R"("repeat":{"text":"d","count":40960},"drip_ms":100)"));
    const auto dripping = supporthttp::perform(get(origin + "/drip"), {}, nullptr, shortDeadline);
    EXPECT_EQ(dripping.status, 200);
    EXPECT_EQ(dripping.errorText, "body winhttp 12002");
    // Bytes had arrived, but a body cut off by the deadline is dropped, in contrast to a cancelled
    // one, which keeps its beginning.
    EXPECT_EQ(dripping.body, "");

    const supportsend::Body big{"application/octet-stream", std::string(32 * 1024 * 1024, 'w')};
    store.queue("/upload", answerWith(200, R"("read_delay_ms":5000)"));
    const auto writing = supporthttp::perform(post(origin + "/upload", big, "tok"), {}, nullptr, shortDeadline);
    EXPECT_EQ(writing.status, 0);
    // When time runs out between pieces of the upload, no WinHTTP call has failed, so the text
    // carries no code.
    EXPECT_EQ(writing.errorText, "deadline");
}

TEST_F(SupportHttp, FailuresNameTheirStep) {
    // A port that cannot be split, a name the machine does not know, a port
    // where nothing listens, a server whose certificate is for another name.
    EXPECT_EQ(supporthttp::perform(get(origin + ":99999/a"), {}, nullptr).errorText, "address winhttp 12005");
    // 12007 is WinHTTP's error for a name that cannot be resolved.
    EXPECT_EQ(supporthttp::perform(get("https://unknown.nexory.localtest/a"), {}, nullptr).errorText,
              "send winhttp 12007");

    // Sends the name's port 443 to port 1, where the connection is refused: 12029, cannot connect.
    platform::http::addHostEntry("closed.nexory.localtest", 443, 1);
    EXPECT_EQ(supporthttp::perform(get("https://closed.nexory.localtest/a"), {}, nullptr).errorText,
              "send winhttp 12029");

    StoreDouble other("other.nexory.localtest");
    // The alias leads to the second double, whose certificate is for other.nexory.localtest. The
    // connection itself succeeds and the name check then fails with 12175, WinHTTP's secure
    // failure.
    platform::http::addHostEntry("alias.nexory.localtest", 443, other.port());
    const auto wrongName = supporthttp::perform(get("https://alias.nexory.localtest/a"), {}, nullptr);
    EXPECT_EQ(wrongName.status, 0);
    EXPECT_EQ(wrongName.errorText, "send winhttp 12175");
    // The TLS failure comes before the request is sent, so this double must not have seen it.
    EXPECT_TRUE(other.requests().empty());
}

}  // namespace


/*
 * Runs the agent's HTTPS client against a local store double and checks the response it hands back
 * together with the log line it writes. The double takes a queue of answers for a path and records
 * the requests it receives, so a test can also show that nothing was sent. A call's work is done
 * by a worker that may outlive its caller when the agent stops, so the fixture waits for workers
 * before the double is destroyed. The last tests look at the failure code words and at the TLS
 * refusal line, which does not pass through the log observer.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "agent/base/agent_files.h"
#include "agent/https/https_client.h"
#include "agent/https/internal/https_exchange.h"
#include "agent/https/server_clock.h"
#include "tests/agent/agent_test_support.h"
#include "platform/files/files.h"
#include "support/store_double.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;
using namespace agent_testing;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// The trailing CRLF belongs to the value, because header lines are handed over as one ready-made
// block.
constexpr const char* form = "Content-Type: application/x-www-form-urlencoded\r\n";

// The client reads the stop flag through a pointer, so the fixture owns the flag and lends it out
// for the length of one test.
class HttpsClientTest : public testing_support::MachineTest {
protected:
    HttpsClientTest() { handStopFlagIn(&agentStopping); }
    // Waits up to 5 seconds, 100 times 50 ms. The pointer is taken back here because
    // `agentStopping` is destroyed right after this body.
    ~HttpsClientTest() override {
        // Workers left by their callers end before the double goes.
        for (int i = 0; i < 100 && httpsInFlight() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        handStopFlagIn(nullptr);
    }
    std::string url(const std::string& path) const { return store.origin() + path; }
    // The default limit of 65536 bytes is ample for the small answers most tests queue; the limit
    // test passes its own.
    tvlic::HttpResponse post(const std::string& path, std::uint32_t limit = 65536, const std::string& body = "a=1") {
        return postForReply(url(path), body, form, limit);
    }
    // The one "https" line of the last call.
    std::string lastLine() {
        const auto lines = log.lines();
        return lines.empty() ? std::string() : lines.back();
    }

    testing_support::StoreDouble store;
    LogCapture log;
    // The agent's stop, as the service hands it to the client.
    std::atomic<bool> agentStopping{false};
};

TEST_F(HttpsClientTest, AnswersAndTheirLogLines) {
    // `noAnswer` says whether the caller may use the response, which is separate from `status`: a
    // 503 keeps its number but counts as no answer, and its body is withheld.
    struct Case {
        std::string answer;
        int status;
        bool noAnswer;
        std::string body;
        std::string lineEnd;
    };
    // An empty body is fine for 204 but not for 200. The hex bodies are a byte that is not UTF-8,
    // a zero byte inside the text, and a sequence cut off after its first byte; each is refused
    // whole, while the complete two-byte "é" passes.
    const Case cases[] = {
        // A redirect is never followed.
        {R"({"status":302,"headers":{"Location":"https://store.nexory.localtest/elsewhere"},"body":"moved"})", 302,
         true, "", "status=ok authorized=0 API_TEST_HTTP_302"},
        {R"({"status":204,"no_body":true})", 204, false, "", "API_TEST_HTTP_204"},
        {R"({"status":200})", 200, true, "", "API_TEST_HTTP_200"},
        {R"({"status":200,"body":"{\"x\":1}"})", 200, false, "{\"x\":1}", "API_TEST_HTTP_200"},
        // Client errors hand their body over: callers read its "code".
        {R"({"status":409,"json":{"code":"TAKEN"}})", 409, false, "{\"code\":\"TAKEN\"}", "API_TEST_HTTP_409"},
        {R"({"status":503,"body":"down"})", 503, true, "", "API_TEST_HTTP_503"},
        {R"({"status":200,"body_hex":"41ff42"})", 200, true, "", "API_TEST_HTTP_200"},
        {R"({"status":200,"body_hex":"410042"})", 200, true, "", "API_TEST_HTTP_200"},
        {R"({"status":200,"body_hex":"41c3"})", 200, true, "", "API_TEST_HTTP_200"},
        {R"({"status":200,"body":"caf\u00e9"})", 200, false, "caf\xC3\xA9", "API_TEST_HTTP_200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The double expects a JSON array of answers, so the single answer is wrapped in brackets.
        store.queue("/api/test", "[" + c.answer + "]");
        const auto response = post("/api/test");
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.noAnswer, c.noAnswer);
        EXPECT_FALSE(response.timedOut);
        EXPECT_EQ(response.body.toStdString(), c.body);
        EXPECT_THAT(lastLine(), HasSubstr(" https role=agent status=ok "));
        EXPECT_THAT(lastLine(), HasSubstr(c.lineEnd));
    }
    // One line and one request for each case: a 503 is not tried again, and the redirect leads to
    // no second request.
    EXPECT_EQ(log.lines().size(), std::size(cases));
    EXPECT_EQ(store.requests().size(), std::size(cases));
}

TEST_F(HttpsClientTest, TheRequestCarriesItsHeadersAndBody) {
    store.queue("/api/test", R"([{"status":204,"no_body":true}])");
    post("/api/test?x=1", 65536, "machine=m&pw=secret");
    const auto requests = store.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/test?x=1");
    // The body arrives byte for byte as given; the client does not encode it again.
    EXPECT_EQ(requests[0].body, "machine=m&pw=secret");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].header("Cache-Control"), "no-store");
    EXPECT_EQ(requests[0].header("Accept"), "application/json, application/jwt");
    EXPECT_EQ(requests[0].header("User-Agent"), "TORVA Nexory");
    EXPECT_FALSE(requests[0].header("Cookie").has_value());
    // The query is part of the path but not of the code word.
    EXPECT_THAT(lastLine(), HasSubstr(" API_TEST_HTTP_204"));
}

TEST_F(HttpsClientTest, AnswersAreBoundedByTheCallersLimit) {
    struct Case {
        std::string answer;
        std::uint32_t limit;
        bool accepted;
    };
    // The limit is inclusive: 100 bytes fit a limit of 100 and 101 do not. An answer that is too
    // long is dropped whole, not cut, so its length is 0 although the status is still 200.
    const Case cases[] = {
        {R"({"status":200,"repeat":{"text":"a","count":100}})", 100, true},
        {R"({"status":200,"repeat":{"text":"a","count":101}})", 100, false},
        // Without a Content-Length the limit holds while reading.
        {R"({"status":200,"repeat":{"text":"a","count":5000},"close_delimited":true})", 5000, true},
        {R"({"status":200,"repeat":{"text":"a","count":5001},"close_delimited":true})", 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        store.queue("/api/test", "[" + c.answer + "]");
        const auto response = post("/api/test", c.limit);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.noAnswer, !c.accepted);
        EXPECT_EQ(static_cast<std::uint32_t>(response.body.length()), c.accepted ? c.limit : 0u);
    }
}

TEST_F(HttpsClientTest, RefusedCallsSendNothing) {
    struct Case {
        std::string url;
        std::uint32_t limit;
    };
    // The first four addresses have the wrong scheme, carry user details, lack a host or lack a
    // scheme. The last two have a valid address but a limit out of range: 0, and 2097153, one more
    // than 2 MiB.
    const Case cases[] = {
        {"http://store.nexory.localtest/api/test", 100},
        {"https://user:pw@store.nexory.localtest/api/test", 100},
        {"https:///api/test", 100},
        {"store.nexory.localtest/api/test", 100},
        {"https://store.nexory.localtest/api/test", 0},
        {"https://store.nexory.localtest/api/test", 2097153},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto response = postForReply(c.url, "a=1", form, c.limit);
        EXPECT_EQ(response.status, 0);
        EXPECT_TRUE(response.noAnswer);
        EXPECT_THAT(lastLine(), HasSubstr(" https role=agent status=needsNetwork authorized=0 "));
        EXPECT_THAT(lastLine(), HasSubstr("_SANS_REPONSE"));
        // A reason is added for a failed call, and here the request was turned down before any
        // call was made.
        EXPECT_THAT(lastLine(), ::testing::Not(HasSubstr("reason=")));
    }
    // The store's own host name is used in several cases, so an empty list means the client held
    // them back and not that they went elsewhere.
    EXPECT_TRUE(store.requests().empty());
}

TEST_F(HttpsClientTest, AFailingCallLogsItsWindowsError) {
    // A name the machine's host table does not know.
    const auto response = postForReply("https://elsewhere.localtest/api/test", "a=1", form, 100);
    EXPECT_EQ(response.status, 0);
    EXPECT_TRUE(response.noAnswer);
    // 12007 is WinHTTP's error for a name that can't be resolved.
    EXPECT_THAT(lastLine(), HasSubstr("status=needsNetwork authorized=0 API_TEST_SANS_REPONSE reason=WINHTTP_12007"));
}

TEST_F(HttpsClientTest, TheDateHeaderCorrectsTheServerClock) {
    // 2030-01-01T00:00:00Z
    store.queue("/api/test", R"([{"status":204,"no_body":true,"headers":{"Date":"Tue, 01 Jan 2030 00:00:00 GMT"}}])");
    post("/api/test");
    // Five seconds of tolerance cover the time that passes between the answer and this reading.
    EXPECT_NEAR(static_cast<double>(serverTime()), 1893456000.0, 5.0);
    // A date before 2020 is not believed.
    store.queue("/api/test", R"([{"status":204,"no_body":true,"headers":{"Date":"Mon, 01 Jan 2019 00:00:00 GMT"}}])");
    post("/api/test");
    // The refused date leaves the earlier correction in place; it does not reset the clock to
    // local time.
    EXPECT_NEAR(static_cast<double>(serverTime()), 1893456000.0, 5.0);
    // The double's own Date header brings it back.
    post("/api/test");
    // No answer was queued for this post, so the double replies with its own headers and the real
    // date.
    EXPECT_NEAR(static_cast<double>(serverTime()), static_cast<double>(localUnixTime()), 3.0);
}

TEST_F(HttpsClientTest, AStoppingAgentLeavesItsCallAtOnce) {
    // The delay of 2500 ms is ten times the 250 ms allowed below, so a caller that waited for the
    // answer could not pass by chance.
    store.queue("/api/test", R"([{"status":200,"body":"late","delay_ms":2500}])");
    std::chrono::steady_clock::time_point stoppedAt;
    // Waits until the double has the request, so the stop falls in the middle of the exchange and
    // not before it.
    std::thread stopper([&] {
        while (store.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Read before the flag is set, so the measured time covers the whole reaction to the stop.
        stoppedAt = std::chrono::steady_clock::now();
        agentStopping = true;
    });
    const auto response = post("/api/test");
    const auto left = std::chrono::steady_clock::now();
    // The join has to come before `stoppedAt` is read, as the other thread writes it.
    stopper.join();
    EXPECT_LT(left - stoppedAt, std::chrono::milliseconds(250));
    EXPECT_EQ(response.status, 0);
    EXPECT_TRUE(response.body.isEmpty());
    // A stop has its own code word, which keeps it apart from a server that did not answer.
    EXPECT_THAT(lastLine(), HasSubstr("status=needsNetwork authorized=0 API_TEST_ARRET_DE_L_AGENT"));
    // The worker still runs; it ends on its own and is uncounted.
    EXPECT_EQ(httpsInFlight(), 1);
    // The worker ends when the delayed answer arrives, well within the 5 seconds allowed here.
    for (int i = 0; i < 100 && httpsInFlight() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(httpsInFlight(), 0);
    // While stopping, no call is made at all.
    EXPECT_EQ(post("/api/test").status, 0);
    // The count is still 1, so the second post never reached the double.
    EXPECT_EQ(store.requests().size(), 1u);
}

TEST_F(HttpsClientTest, TheSixtyFifthExchangeIsRefused) {
    // One delayed answer is queued for each caller, with commas between them and none before the
    // first.
    std::string slow = "[";
    for (int i = 0; i < httpsInFlightLimit; ++i) slow += std::string(i ? "," : "") + R"({"status":204,"no_body":true,"delay_ms":1500})";
    store.queue("/api/slow", slow + "]");
    std::vector<std::thread> callers;
    // Each post blocks its caller, so filling the limit takes one thread for each exchange.
    for (int i = 0; i < httpsInFlightLimit; ++i) callers.emplace_back([this] { post("/api/slow"); });
    for (int i = 0; i < 200 && httpsInFlight() < httpsInFlightLimit; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The wait above lasts about 1 second at most and the answers take 1500 ms, so all exchanges
    // are still open when the extra one is tried.
    ASSERT_EQ(httpsInFlight(), httpsInFlightLimit);

    const auto refused = post("/api/other");
    EXPECT_EQ(refused.status, 0);
    EXPECT_TRUE(refused.noAnswer);
    // Read before the joins, while the slow calls have not yet finished and added lines of their
    // own.
    EXPECT_THAT(lastLine(), HasSubstr("status=needsNetwork authorized=0 API_OTHER_SANS_REPONSE reason=TROP_D_APPELS_EN_COURS"));
    // The joins let the slow calls finish and give their places back, which the 204 below depends
    // on.
    for (auto& caller : callers) caller.join();

    store.queue("/api/other", R"([{"status":204,"no_body":true}])");
    EXPECT_EQ(post("/api/other").status, 204);
}

TEST(ServerFailureCodeTest, CodeWords) {
    struct Case {
        std::string url;
        int status;
        bool timedOut;
        bool noAnswer;
        bool stopping;
        std::string code;
    };
    // The path gives the word: letters in upper case, runs of other characters folded into one
    // "_", none at the end, and at most 24 characters, so "installation" is cut to INSTALLATI. A
    // path with nothing usable gives SERVEUR. For the ending, a stop outranks a timeout, and a
    // timeout outranks a missing answer. Statuses 600 and 99 are not reported as HTTP codes.
    const Case cases[] = {
        {"https://h/api/v2/nexory/installation", 204, false, false, false, "API_V2_NEXORY_INSTALLATI_HTTP_204"},
        {"https://h/api/nexory/account?x=1#y", 401, false, false, false, "API_NEXORY_ACCOUNT_HTTP_401"},
        {"https://h/", 0, false, true, false, "SERVEUR_SANS_REPONSE"},
        {"https://h", 0, true, true, false, "SERVEUR_DELAI_DEPASSE"},
        {"https://h/--/", 200, false, false, false, "SERVEUR_HTTP_200"},
        {"https://h/a--b//", 0, false, false, false, "A_B_REPONSE_ILLISIBLE"},
        {"https://h/api/x", 600, false, true, false, "API_X_SANS_REPONSE"},
        {"https://h/api/x", 200, true, false, true, "API_X_ARRET_DE_L_AGENT"},
        {"/relative/path", 99, false, false, false, "RELATIVE_PATH_REPONSE_ILLISIBLE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Called directly, so combinations that a real exchange would hardly produce, such as
        // status 200 with a timeout and a stop, can be tested too.
        EXPECT_EQ(serverFailureCode(c.url, c.status, c.timedOut, c.noAnswer, c.stopping), c.code);
    }
}

TEST_F(HttpsClientTest, TheTlsRefusalLineGoesStraightIntoTheLog) {
    // The text includes its own line end, because it is written to the file as it stands.
    EXPECT_EQ(tlsRefusalLine(1709618828, 12175),
              "2024-03-05T06:07:08Z https role=agent status=needsNetwork authorized=0 WINHTTP_TLS_REFUSED_12175\n");
    // The number is put into the line unchanged, so an ordinary Windows error such as 87 works
    // like a WinHTTP one.
    writeTlsRefusalLine(87);
    const auto text = platform::readTextFile(agentLogsFolder() + "\\agent.log", 4096);
    ASSERT_TRUE(text.ok());
    // Matching the end alone leaves out the time at the start, which changes from run to run.
    EXPECT_THAT(*text, EndsWith(" https role=agent status=needsNetwork authorized=0 WINHTTP_TLS_REFUSED_87\n"));
    EXPECT_TRUE(log.lines().empty());  // not through the observer
}

}  // namespace

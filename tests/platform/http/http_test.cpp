/*
 * Sends requests through platform::http::exchange to a local TLS server that answers from JSON
 * routes, then checks both the response and the server's own request log. Routes are set before
 * the exchange that needs them, and the server and the requests must use the same host name. TLS
 * sessions and open connections outlive a single exchange, so several tests depend on the order of
 * their calls and read it back from the order of the log. The remaining tests cover name
 * resolution and date parsing without a server.
 */
#include "platform/http/http.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/http/name_resolution.h"
#include "support/scripted_server.h"
#include "support/temp_machine.h"

namespace {

using platform::http::Request;
using testing_support::ScriptedServer;

constexpr const char* storeHost = "store.nexory.localtest";

class HttpTest : public testing_support::MachineTest {
protected:
    // Builds a small form post that tests then adjust; limit is the largest answer body accepted,
    // in bytes.
    Request post(const std::string& path, std::uint64_t limit = 65536) {
        Request r;
        r.host = storeHost;
        r.path = path;
        r.body = {'a', '=', '1'};
        r.headers = {"Content-Type: application/x-www-form-urlencoded"};
        r.userAgent = "TORVA Nexory";
        r.answerLimit = limit;
        return r;
    }
};

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST_F(HttpTest, PostsOverTlsToTheTabledHostAndReadsTheAnswer) {
    ScriptedServer server(storeHost);
    server.setRoutes(R"({"/api/x": [{"status": 200, "body": "{\"ok\":true}", "headers": {"Date": "Wed, 01 Jan 2030 00:00:00 GMT"}}]})");
    const auto response = platform::http::exchange(post("/api/x"));
    EXPECT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text(response.body), "{\"ok\":true}");
    ASSERT_TRUE(response.date);
    // Midnight UTC on 1 January 2030 is 21915 days after the epoch, and 21915 * 86400 =
    // 1893456000.
    EXPECT_EQ(*response.date, 1893456000);
    const std::string log = server.requestLog();
    EXPECT_NE(log.find("\"User-Agent\": \"TORVA Nexory\""), std::string::npos);
    // The log keeps the body as hex: 61 3d 31 is "a=1".
    EXPECT_NE(log.find("\"body_hex\": \"613d31\""), std::string::npos);
    // No Expect header may be sent, so the body goes out without waiting for an interim answer.
    EXPECT_EQ(log.find("Expect"), std::string::npos);
}

TEST_F(HttpTest, KeepsTheServersCertificateWhenAsked) {
    ScriptedServer server(storeHost);
    server.setRoutes(R"({"/api/x": [{"status": 200, "body": "{}"}, {"status": 200, "body": "{}"}]})");
    Request request = post("/api/x");
    request.keepServerCertificate = true;
    const auto response = platform::http::exchange(request);
    ASSERT_TRUE(response.completed) << response.error;
    ASSERT_TRUE(response.serverCertificate.isPresent());
    const auto issuer = response.serverCertificate.issuerAttributes();
    ASSERT_TRUE(issuer);
    bool organisation = false;
    for (const auto& attribute : *issuer)
        organisation = organisation || (attribute.oid == "2.5.4.10" && attribute.value == "Nexory Test Servers");
    EXPECT_TRUE(organisation);
    // The certificate is kept only on request; a plain exchange leaves it absent even though the
    // server showed one.
    EXPECT_FALSE(platform::http::exchange(post("/api/x")).serverCertificate.isPresent());
}

// As Schannel keeps a client's sessions, a later handshake with the same
// server resumes one; an exchange that keeps the certificate takes it whole.
TEST_F(HttpTest, LaterExchangesResumeTheTlsSessionButACertificateIsAlwaysShown) {
    ScriptedServer server(storeHost);
    server.setRoutes(R"({"/api/x": [{"status": 200, "body": "{}"}]})");
    // These answers do not ask for keep_alive, so each exchange makes its own handshake: the first
    // in full, the second resuming its session.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(platform::http::exchange(post("/api/x")).completed);
    Request keeping = post("/api/x");
    keeping.keepServerCertificate = true;
    const auto kept = platform::http::exchange(keeping);
    ASSERT_TRUE(kept.completed) << kept.error;
    EXPECT_TRUE(kept.serverCertificate.isPresent());
    const std::string log = server.requestLog();
    // Each search starts where the last one ended, so the log must show full, resumed and full
    // again in that order. The last full handshake is the one that kept the certificate, since a
    // resumed one does not send it.
    const auto first = log.find("\"resumed\": false");
    ASSERT_NE(first, std::string::npos) << log;
    const auto second = log.find("\"resumed\": true", first);
    EXPECT_NE(second, std::string::npos) << log;
    EXPECT_NE(log.find("\"resumed\": false", second), std::string::npos) << log;
}

// As WinINet keeps connections alive, a later exchange goes on the one the
// server left open; never when the machine's roots changed meanwhile.
TEST_F(HttpTest, ALaterExchangeGoesOnTheConnectionLeftOpenUnderTheSameRootsOnly) {
    ScriptedServer server(storeHost);
    server.setRoutes(R"({"/a": [{"status": 200, "body": "x", "keep_alive": true}], "/b": [{"status": 200, "body": "y"}]})");
    // Returns the client port logged for the request on the given line, counted from 0. It skips
    // that many newlines, finds the key, whose text is 15 characters long, and takes what follows
    // up to a comma or brace. Equal ports on two lines mean the same connection.
    const auto portOf = [&](std::size_t line) {
        const std::string log = server.requestLog();
        std::size_t at = 0;
        for (std::size_t i = 0; i < line && at != std::string::npos; ++i) at = log.find('\n', at) + 1;
        const auto found = log.find("\"client_port\": ", at);
        return found == std::string::npos ? std::string() : log.substr(found + 15, log.find_first_of(",}", found) - found - 15);
    };
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(platform::http::exchange(post("/a")).completed);
    // Without this check two lines with no port would compare equal as empty strings and pass
    // below.
    EXPECT_FALSE(portOf(0).empty());
    EXPECT_EQ(portOf(1), portOf(0)) << server.requestLog();
    // An answer that closes its connection leaves nothing to go on.
    ASSERT_TRUE(platform::http::exchange(post("/b")).completed);
    ASSERT_TRUE(platform::http::exchange(post("/a")).completed);
    EXPECT_NE(portOf(3), portOf(2)) << server.requestLog();

    // The last answer left its connection open, so this exchange could succeed on it without a new
    // handshake. It must fail instead, because the roots that vouched for that connection are
    // gone.
    std::filesystem::remove_all(machine.root() / "certificates");
    EXPECT_EQ(platform::http::exchange(post("/a")).error, platform::http::error::secureFailure);
}

TEST_F(HttpTest, NamesResolveThroughTheHostTableOnly) {
    platform::http::addHostEntry(storeHost, 443, 8443);
    // Table names match in any case. An address literal resolves to itself without an entry, and a
    // name outside the table is not found even if public DNS knows it.
    EXPECT_EQ(*platform::http::resolveHostName("STORE.nexory.localtest", 443), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(*platform::http::resolveHostName("10.1.2.3", 443), std::vector<std::string>{"10.1.2.3"});
    EXPECT_EQ(platform::http::resolveHostName("example.com", 443).error(), platform::http::hostNotFound);
}

TEST_F(HttpTest, RedirectsAreNotFollowed) {
    ScriptedServer server(storeHost);
    server.setRoutes(R"({"/a": [{"status": 302, "headers": {"Location": "/b"}}], "/b": [{"status": 200, "body": "no"}]})");
    const auto response = platform::http::exchange(post("/a"));
    EXPECT_EQ(response.status, 302);
    // The caller gets the 302 itself; the log shows that no second request was made for the
    // Location.
    EXPECT_EQ(server.requestLog().find("\"/b\""), std::string::npos);
}

TEST_F(HttpTest, AnswerLimitIsExactAndAnnouncedLengthsAreRefusedEarly) {
    ScriptedServer server(storeHost);
    const std::string body(100, 'x');
    // The raw strings are cut around body to place the 100 characters inside the JSON. The second
    // route ends its answer by closing the connection, so its length is not known in advance.
    server.setRoutes(R"({"/a": [{"status": 200, "body": ")" + body + R"("}],
                        "/b": [{"status": 200, "body": ")" + body + R"(", "close_delimited": true}]})");
    // A body of exactly the limit passes, and one byte less of limit refuses it. The status is
    // still reported then, but no part of the body is.
    EXPECT_TRUE(platform::http::exchange(post("/a", 100)).completed);
    const auto over = platform::http::exchange(post("/a", 99));
    EXPECT_FALSE(over.completed);
    EXPECT_TRUE(over.bodyTooLarge);
    EXPECT_EQ(over.status, 200);
    EXPECT_TRUE(over.body.empty());
    // With no announced length the excess shows only while reading, and it must be flagged all the
    // same.
    const auto unannounced = platform::http::exchange(post("/b", 99));
    EXPECT_TRUE(unannounced.bodyTooLarge);
}

TEST_F(HttpTest, FailuresMapToWinHttpNumbers) {
    // A host missing from the table never reaches the network.
    Request unknown;
    unknown.host = "elsewhere.example";
    EXPECT_EQ(platform::http::exchange(unknown).error, platform::http::error::nameNotResolved);

    // A certificate the machine does not trust.
    {
        ScriptedServer server(storeHost);
        // The roots are removed after the server has started, so that one its start may have put
        // there goes too.
        std::filesystem::remove_all(machine.root() / "certificates");
        server.setRoutes(R"({"/a": [{"status": 200, "body": "x"}]})");
        EXPECT_EQ(platform::http::exchange(post("/a")).error, platform::http::error::secureFailure);
    }
}

TEST_F(HttpTest, ASilentServerTimesOutAsTwelveThousandTwo) {
    ScriptedServer server(storeHost);
    server.setRoutes(R"({"/slow": [{"status": 200, "body": "late", "delay_ms": 2500}]})");
    auto request = post("/slow");
    // 300 ms is well below the server's delay of 2500 ms, so the wait for the answer runs out
    // first.
    request.receiveTimeout = std::chrono::milliseconds(300);
    const auto response = platform::http::exchange(request);
    EXPECT_TRUE(response.timedOut);
    EXPECT_EQ(response.error, platform::http::error::timeout);
}

TEST_F(HttpTest, ProgressCanCancelBetweenChunks) {
    ScriptedServer server(storeHost);
    const std::string body(8192, 'y');
    server.setRoutes(R"({"/d": [{"status": 200, "body": ")" + body + R"(", "drip_ms": 50}]})");
    auto request = post("/d");
    request.method = "GET";
    std::uint64_t seen = 0;
    // Returning false cancels the exchange. The body drips in, so the callback runs while part of
    // the 8192 bytes is still to come, and the first call to see 2048 or more stops it.
    request.progress = [&](std::uint64_t, std::uint64_t, std::uint64_t received, std::uint64_t) {
        seen = received;
        return received < 2048;
    };
    const auto response = platform::http::exchange(request);
    EXPECT_EQ(response.error, platform::http::error::operationCancelled);
    // Smaller counts returned true, so the call that cancelled must have seen at least 2048.
    EXPECT_GE(seen, 2048u);
}

TEST(HttpDate, ParsesFixdatesAndRefusesOthers) {
    // Only the fixed-length form is accepted: the older form with a full day name and two-digit
    // year, an unknown month and empty text all give no date.
    EXPECT_EQ(platform::http::parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_FALSE(platform::http::parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"));
    EXPECT_FALSE(platform::http::parseHttpDate("Sun, 06 Foo 1994 08:49:37 GMT"));
    EXPECT_FALSE(platform::http::parseHttpDate(""));
}

}  // namespace

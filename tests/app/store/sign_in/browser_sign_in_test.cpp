// The browser sign-in: the callback check against a table of crafted heads,
// the answer's bytes, and the loopback listener over real sockets (crafted
// requests refused while it goes on waiting, a foreign peer closed
// unanswered, slow and oversized heads, stop, the time limit), and the
// whole road through the user's registered browser, played by the stand-in.
#include "app/store/sign_in/browser_sign_in.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/core/app_settings.h"
#include "app/core/support_http.h"
#include "app/store/sign_in/pkce.h"
#include "platform/registry/registry.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/account_worker.h"
#include "support/as_account.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "tests/app/look/gui_environment.h"

namespace {

using namespace torva::nexory;
using namespace std::chrono_literals;
using nexoryweb::BrowserSignIn;

// State and code are 64 lower-case hex digits each, the shape the callback check accepts. The code
// contains letters, so its upper-case copy in the table really differs from it.
const std::string state64 = "5f0c8e1b2a3d4c6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6";
const std::string code64 = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr int port = 50123;

// Builds a whole request head. Whatever is passed as headers must end in its own line break, or it
// would run into the User-Agent line; an empty string gives a head without a Host line.
std::string head(const std::string& line, const std::string& headers = "Host: 127.0.0.1:50123\r\n") {
    return line + "\r\n" + headers + "User-Agent: test\r\n\r\n";
}

// The first four rows are accepted and the others refused. A refused row departs from the good
// request in one respect where it can, so that a failure points at the rule that broke. The
// accepted rows show what is left free: the order of the parameters, the case of the header's name
// and a tab before its value.
TEST(ParseCallback, TableOfHeads) {
    const std::string good = "GET /nexory/callback?state=" + state64 + "&code=" + code64 + " HTTP/1.1";
    std::string upper = code64;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string otherState = state64;
    // Changes the last digit from 6 to 0, so a comparison that stopped short of the full 64 digits
    // would wrongly accept this state.
    otherState[63] = '0';
    struct Case {
        const char* what;
        std::string head;
        // What parseCallback must return: the code itself, the word "cancelled", or an empty
        // string for a refused head. answerText takes the same three kinds of value.
        std::string result;
    };
    const Case cases[] = {
        {"the callback", head(good), code64},
        {"code first", head("GET /nexory/callback?code=" + code64 + "&state=" + state64 + " HTTP/1.1"), code64},
        {"cancelled", head("GET /nexory/callback?error=cancelled&state=" + state64 + " HTTP/1.1"), "cancelled"},
        {"header name in capitals, tab before the value", head(good, "HOST:\t127.0.0.1:50123\r\n"), code64},
        {"third parameter", head("GET /nexory/callback?state=" + state64 + "&code=" + code64 + "&x=1 HTTP/1.1"), ""},
        {"upper-case code", head("GET /nexory/callback?state=" + state64 + "&code=" + upper + " HTTP/1.1"), ""},
        {"63-digit code", head("GET /nexory/callback?state=" + state64 + "&code=" + code64.substr(1) + " HTTP/1.1"), ""},
        {"another state", head("GET /nexory/callback?state=" + otherState + "&code=" + code64 + " HTTP/1.1"), ""},
        {"short state", head("GET /nexory/callback?state=" + state64.substr(1) + "&code=" + code64 + " HTTP/1.1"), ""},
        {"no state", head("GET /nexory/callback?code=" + code64 + "&error=cancelled HTTP/1.1"), ""},
        {"other error", head("GET /nexory/callback?error=denied&state=" + state64 + " HTTP/1.1"), ""},
        {"percent-encoded", head("GET /nexory/callback?state=" + state64 + "&code%3D" + code64 + " HTTP/1.1"), ""},
        {"one parameter", head("GET /nexory/callback?state=" + state64 + " HTTP/1.1"), ""},
        {"empty query", head("GET /nexory/callback? HTTP/1.1"), ""},
        {"HTTP/1.0", head("GET /nexory/callback?state=" + state64 + "&code=" + code64 + " HTTP/1.0"), ""},
        {"POST", head("POST /nexory/callback?state=" + state64 + "&code=" + code64 + " HTTP/1.1"), ""},
        {"other path", head("GET /nexory/callbacks?state=" + state64 + "&code=" + code64 + " HTTP/1.1"), ""},
        {"localhost with the port", head(good, "Host: localhost:50123\r\n"), ""},
        {"127.0.0.1 without the port", head(good, "Host: 127.0.0.1\r\n"), ""},
        {"another port", head(good, "Host: 127.0.0.1:50124\r\n"), ""},
        {"trailing blank", head(good, "Host: 127.0.0.1:50123 \r\n"), ""},
        {"empty Host", head(good, "Host:\r\n"), ""},
        {"two Host lines", head(good, "Host: 127.0.0.1:50123\r\nHost: 127.0.0.1:50123\r\n"), ""},
        {"no Host", head(good, ""), ""},
        {"Host after the end of the head", good + "\r\nUser-Agent: x\r\n\r\nHost: 127.0.0.1:50123\r\n", ""},
        {"X-Host is no Host", head(good, "X-Host: 127.0.0.1:50123\r\n"), ""},
        {"no line end", good, ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(nexoryweb::parseCallback(c.head, port, state64), c.result) << c.what;
}

// Compares the header block as one string, so an added, missing or reordered header fails here.
// The four rows cover the three kinds of result and both languages.
TEST(CallbackAnswer, HeadersAreExactAndTheLengthIsTheBody) {
    const std::string nonce(64, '7');
    struct Case {
        std::string result;
        bool english;
        const char* status;
        const char* title;
    };
    const Case cases[] = {
        {code64, true, "HTTP/1.1 200 OK", "Request received"},
        {"cancelled", false, "HTTP/1.1 200 OK", "Connexion annulée"},
        {"", true, "HTTP/1.1 400 Bad Request", "Invalid link"},
        {"", false, "HTTP/1.1 400 Bad Request", "Lien non valide"},
    };
    for (const auto& c : cases) {
        const std::string text = nexoryweb::answerText(c.result, c.english, nonce);
        const std::size_t split = text.find("\r\n\r\n");
        ASSERT_NE(split, std::string::npos);
        // The split is at the blank line. The headers keep the line break of their last line
        // (split + 2) and the body starts after all four characters (split + 4). Its size is in
        // bytes, as Content-Length needs: an accented letter in the French page counts for more
        // than one.
        const std::string headers = text.substr(0, split + 2), body = text.substr(split + 4);
        EXPECT_EQ(headers,
                  std::string(c.status) +
                      "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nReferrer-Policy: "
                      "no-referrer\r\nX-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY\r\n"
                      "Cross-Origin-Opener-Policy: same-origin\r\nCross-Origin-Resource-Policy: same-origin\r\n"
                      "Content-Security-Policy: default-src 'none'; base-uri 'none'; form-action 'none'; "
                      "frame-ancestors 'none'; style-src 'nonce-" +
                      nonce + "'\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n");
        EXPECT_TRUE(body.starts_with(std::string("<!doctype html><html lang=\"") + (c.english ? "en" : "fr") + "\">"));
        EXPECT_NE(body.find(std::string("<title>") + c.title + " · Harbelle Nexory</title>"), std::string::npos);
        EXPECT_NE(body.find("<style nonce=\"" + nonce + "\">"), std::string::npos);
        // Nothing is loaded from elsewhere, and the code is never echoed.
        EXPECT_EQ(body.find("src="), std::string::npos);
        EXPECT_EQ(body.find("href"), std::string::npos);
        EXPECT_EQ(body.find(code64), std::string::npos);
    }
}

// ---- the listener over real sockets ----------------------------------------

struct Connect {
    int port = 0;
    std::string state, challenge, method;
};

Connect parseAddress(const std::string& address) {
    Connect c;
    const juce::URL url(address);
    EXPECT_EQ(url.getSubPath(), "nexory/connect");
    const auto names = url.getParameterNames(), values = url.getParameterValues();
    // Pins the names and their order, which the indexes below rely on. These are EXPECT checks
    // because ASSERT needs a function that returns nothing; with a parameter missing, the test
    // goes on with empty values and reports the mismatch.
    EXPECT_EQ(names.joinIntoString(","), "port,state,code_challenge,method");
    c.port = values[0].getIntValue();
    c.state = values[1].toStdString();
    c.challenge = values[2].toStdString();
    c.method = values[3].toStdString();
    return c;
}

// Sends the bytes from `source` and reads until the listener closes; empty
// when it closed without a word.
std::string talkTo(int toPort, const std::string& bytes, const char* source = "127.0.0.1",
                     std::chrono::milliseconds pause = 0ms) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(toPort));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(s);
        // Kept apart from an empty answer: this means that nobody listens on the port, while empty
        // means that the connection was taken and closed without a word.
        return "-refused-";
    }
    // Ends a read that gets nothing for 5 seconds, so a listener that neither answers nor closes
    // cannot hang the test run.
    timeval limit{5, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    (void)::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Holds the connection open after an unfinished head, long enough for the listener's own time
    // limit to run out before the answer is read.
    if (pause > 0ms) std::this_thread::sleep_for(pause);
    std::string answer;
    char buffer[4096];
    // Reads on through as many pieces as arrive. Zero is the listener's close and a negative value
    // an error or the time limit; both end the loop, and what came before is kept.
    for (ssize_t n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(s);
    return answer;
}

// Text without a line break comes back whole, since substr takes npos as "to the end". So
// "-refused-" and the empty string pass through unchanged and can be compared like a status line.
std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

struct Result {
    std::string code, verifier, error;
};

// Runs a real listener with the test in the browser's place. start() begins an attempt and follows
// the redirect to learn the port and the state, talkTo() sends a request to that port, and
// waitForResult() pumps the message loop until the callback has filled result. GoogleTest builds a
// new fixture for each test, so no result carries over.
class BrowserListenerTest : public testing_support::MachineTest {
protected:
    void SetUp() override { look_tests::startGui(); }
    // The callback writes to result, which is declared after signIn and therefore destroyed first.
    // Stopping here ends the attempt while both still exist.
    void TearDown() override { signIn.stop(); }

    // Starts an attempt with an opener that only notes the address, then
    // asks the listener, as the browser does, where that address leads.
    Connect start(bool english = true) {
        std::string address;
        EXPECT_TRUE(signIn.start(
            appsettings::storeOrigin, "site",
            [this](std::string code, std::string verifier, std::string error) {
                result = Result{std::move(code), std::move(verifier), std::move(error)};
            },
            [&address](const std::string& a) {
                // The address is read as soon as start returns, so the opener must have been
                // called by then. Returning true reports that a browser opened.
                address = a;
                return true;
            },
            english));
        opened = address;
        return parseAddress(connectAddressBehind(address));
    }

    // The connect address the listener's start address sends the browser to.
    static std::string connectAddressBehind(const std::string& start) {
        const juce::URL url(start);
        const int listening = url.getPort();
        const std::string answer =
            talkTo(listening, head("GET /nexory/start HTTP/1.1", "Host: 127.0.0.1:" + std::to_string(listening) + "\r\n"));
        EXPECT_EQ(statusLine(answer), "HTTP/1.1 302 Found") << start;
        const auto at = answer.find("\r\nLocation: ");
        if (at == std::string::npos) return {};
        // 12 is the length of the searched text: the two characters of the line break and the ten
        // of "Location: ". The value runs from there to the next line break.
        const auto from = at + 12;
        return answer.substr(from, answer.find("\r\n", from) - from);
    }
    std::string opened;

    std::string callback(const Connect& c, const std::string& query) {
        return head("GET /nexory/callback?" + query + " HTTP/1.1", "Host: 127.0.0.1:" + std::to_string(c.port) + "\r\n");
    }

    // Runs the message loop until a result came or the time ran out.
    bool waitForResult(std::chrono::milliseconds within = 5000ms) {
        // The steady clock keeps the limit right when the system time is changed. The loop looks
        // at result between short pumps, so it returns soon after the callback ran.
        const auto end = std::chrono::steady_clock::now() + within;
        while (!result && std::chrono::steady_clock::now() < end) look_tests::pump(10);
        return result.has_value();
    }

    BrowserSignIn signIn;
    std::optional<Result> result;
};

TEST_F(BrowserListenerTest, ConnectAddressCarriesPortStateAndTheVerifiersChallenge) {
    const Connect c = start();
    // What the browser is opened at names the listener alone.
    EXPECT_EQ(opened, "http://127.0.0.1:" + std::to_string(c.port) + "/nexory/start");
    EXPECT_GE(c.port, 1024);
    EXPECT_EQ(c.state.size(), 64u);
    EXPECT_EQ(c.method, "site");
    ASSERT_TRUE(signIn.pending);
    // The address shows the challenge alone. The verifier stays in the pending attempt, and
    // deriving the challenge from it again proves that the two belong together.
    EXPECT_EQ(c.challenge, nexoryweb::codeChallenge(signIn.pending->verifier));
}

// No browser opened: the attempt goes on, its start address left for the
// user to open by hand, and that address leads to the connect page as before.
TEST_F(BrowserListenerTest, WithoutABrowserTheStartAddressIsLeftToOpenByHand) {
    // Calls start directly, because the fixture's helper uses an opener that reports success. Here
    // it reports failure, and start must still return true: a browser that did not open is not a
    // failed attempt.
    ASSERT_TRUE(signIn.start(
        appsettings::storeOrigin, "site", [](std::string, std::string, std::string) {},
        [](const std::string&) { return false; }, true));
    EXPECT_TRUE(signIn.browserFailed());
    EXPECT_TRUE(signIn.waiting());
    const std::string address = signIn.manualAddress();
    ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
    const Connect c = parseAddress(connectAddressBehind(address));
    EXPECT_EQ(address, "http://127.0.0.1:" + std::to_string(c.port) + "/nexory/start");
    EXPECT_EQ(c.state.size(), 64u);
}

TEST_F(BrowserListenerTest, CraftedRequestsAreRefusedAndTheListenerGoesOnWaiting) {
    // Set before the attempt starts. The row whose head never ends pauses for 600 ms, twice this
    // limit, so the refusal is due by the time the test reads.
    signIn.timing.head = 300ms;
    const Connect c = start(false);
    const std::string good = "state=" + c.state + "&code=" + code64;
    const std::string host = "127.0.0.1:" + std::to_string(c.port);
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;  // status line, or empty for closed unanswered
        const char* source = "127.0.0.1";
        std::chrono::milliseconds pause = 0ms;
    };
    const Case cases[] = {
        {"foreign Host", head("GET /nexory/callback?" + good + " HTTP/1.1", "Host: localhost:" + std::to_string(c.port) + "\r\n"),
         "HTTP/1.1 400 Bad Request"},
        {"no Host", head("GET /nexory/callback?" + good + " HTTP/1.1", ""), "HTTP/1.1 400 Bad Request"},
        {"malformed", callback(c, "state=" + c.state), "HTTP/1.1 400 Bad Request"},
        {"wrong state", callback(c, "state=" + std::string(64, '0') + "&code=" + code64), "HTTP/1.1 400 Bad Request"},
        {"HTTP/1.0", head("GET /nexory/callback?" + good + " HTTP/1.0", "Host: " + host + "\r\n"),
         "HTTP/1.1 400 Bad Request"},
        {"head never ends", "GET /nexory/callback?" + good + " HTTP/1.1\r\nHost: " + host + "\r\n",
         "HTTP/1.1 400 Bad Request", "127.0.0.1", 600ms},
        {"head past 16383 bytes", "GET /" + std::string(17000, 'a'), "HTTP/1.1 400 Bad Request"},
        {"another loopback address", callback(c, good), "", "127.0.0.2"},
        {"start with another Host", head("GET /nexory/start HTTP/1.1", "Host: localhost:" + std::to_string(c.port) + "\r\n"),
         "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& k : cases) {
        const std::string answer = talkTo(c.port, k.bytes, k.source, k.pause);
        EXPECT_EQ(statusLine(answer), k.expected) << k.what;
        if (!k.expected.empty()) EXPECT_NE(answer.find("Lien non valide"), std::string::npos) << k.what;
        // Gives a result that was wrongly queued the chance to arrive before the test states that
        // there is none.
        look_tests::pump(5);
        EXPECT_FALSE(result) << k.what;
    }
    // Still waiting: the right callback is taken.
    const std::string answer = talkTo(c.port, callback(c, good));
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_NE(answer.find("Demande reçue"), std::string::npos);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(result->code, code64);
    // The verifier handed over must be the one behind the challenge in the connect address, since
    // the site ties the code to that challenge.
    EXPECT_EQ(nexoryweb::codeChallenge(result->verifier), c.challenge);
    EXPECT_EQ(result->error, "");
    // One shot: a second tab with the same link finds nobody.
    EXPECT_EQ(talkTo(c.port, callback(c, good)), "-refused-");
}

// An open TCP connection to the listener that says nothing; -1 when refused.
int silentConnection(int toPort) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(toPort));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return s;
    ::close(s);
    return -1;
}

// Another user of the computer knows the port and the state (as he could
// read them once from her browser's command line): his own code in her
// callback, the start address, and 30 silent connections. None is answered,
// none signs her in, and her own browser's callback, sent after 30 silent
// connections of her own too, is taken at once.
TEST_F(BrowserListenerTest, AnotherUsersConnectionsNeitherSignHerInNorHoldHerUp) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid: nothing to keep apart";
    ASSERT_TRUE(platform::addInteractiveUser("bob"));
    const Connect c = start();
    // His code has the right shape, 64 lower-case hex digits, and goes out with the true state.
    // The request would pass the callback check, so what is left to refuse it is whose connection
    // it is.
    const std::string his = std::string(64, 'b');
    testing_support::AccountWorker bob("bob", [&] {
        for (int i = 0; i < 30; ++i)
            if (silentConnection(c.port) < 0) return platform::winerr::generalFailure;  // held until his process ends
        const std::string answers =
            talkTo(c.port, callback(c, "state=" + c.state + "&code=" + his)) +
            talkTo(c.port, head("GET /nexory/start HTTP/1.1", "Host: 127.0.0.1:" + std::to_string(c.port) + "\r\n"));
        // The worker reports through a result code, so both answers are joined and must be empty
        // together. A status line or "-refused-" from either one makes the text non-empty and
        // turns into accessDenied.
        return answers.empty() ? platform::winerr::success : platform::winerr::accessDenied;
    });
    ASSERT_EQ(bob.setupResult(), platform::winerr::success) << "his requests are closed unanswered";
    look_tests::pump(5);
    EXPECT_FALSE(result) << "nobody was signed in";

    // Her own silent connections are opened before the callback and closed after the checks, so
    // the listener has all of them at hand while the callback waits its turn.
    std::vector<int> own;
    for (int i = 0; i < 30; ++i) own.push_back(silentConnection(c.port));
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(statusLine(talkTo(c.port, callback(c, "state=" + c.state + "&code=" + code64))), "HTTP/1.1 200 OK");
    // A connection that held it up would cost the head's whole 2 s wait; a
    // loaded machine may take over a second to answer at all.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1500ms) << "silent connections held the callback up";
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(result->code, code64);
    for (const int fd : own) ::close(fd);
}

// Cancelling is a valid answer, so the page is a 200, but the callback gets an error in place of a
// code. The verifier is withheld too, as there is no code to use it with.
TEST_F(BrowserListenerTest, CancelOnTheSiteDeliversCancelledWithoutCodeOrVerifier) {
    const Connect c = start();
    const std::string answer = talkTo(c.port, callback(c, "error=cancelled&state=" + c.state));
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_NE(answer.find("Sign-in cancelled"), std::string::npos);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(result->code, "");
    EXPECT_EQ(result->verifier, "");
    EXPECT_EQ(result->error, "cancelled");
}

TEST_F(BrowserListenerTest, AStoppedAttemptDeliversNothing) {
    const Connect c = start();
    signIn.stop();
    EXPECT_FALSE(signIn.waiting());
    EXPECT_EQ(talkTo(c.port, callback(c, "state=" + c.state + "&code=" + code64)), "-refused-");
    // Showing that nothing arrives costs the whole wait, so it is cut from the usual 5 seconds to
    // 200 ms.
    EXPECT_FALSE(waitForResult(200ms));
}

TEST_F(BrowserListenerTest, TheAttemptEndsWithTimeoutAfterItsTime) {
    // Shortens the attempt before it starts, so the time runs out well within the 5 seconds that
    // waitForResult allows.
    signIn.timing.attempt = 300ms;
    start();
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(result->error, "timeout");
    EXPECT_EQ(result->code, "");
    EXPECT_EQ(result->verifier, "");
}

TEST_F(BrowserListenerTest, StartRefusesWhatItCannotServe) {
    const auto opener = [](const std::string&) { return true; };
    const auto callbackFn = [](std::string, std::string, std::string) {};
    // Four calls, each wrong in one argument: an origin with a slash at its end, another origin,
    // an unknown method and no callback. The origin is thus compared exactly, and start answers
    // false without an attempt to wait for.
    EXPECT_FALSE(signIn.start(std::string(appsettings::storeOrigin) + "/", "site", callbackFn, opener, true));
    EXPECT_FALSE(signIn.start("http://127.0.0.1:8080", "site", callbackFn, opener, true));
    EXPECT_FALSE(signIn.start(appsettings::storeOrigin, "password", callbackFn, opener, true));
    EXPECT_FALSE(signIn.start(appsettings::storeOrigin, "site", nullptr, opener, true));
    std::string address;
    // The same arguments with the method "link" are accepted, which shows that the refusals above
    // came from the one changed argument.
    EXPECT_TRUE(signIn.start(
        appsettings::storeOrigin, "link", callbackFn,
        [&](const std::string& a) {
            address = a;
            return false;
        },
        true));
    // The browser did not open: the attempt waits for the address opened by
    // hand until it is stopped, and then the listener is gone.
    EXPECT_EQ(signIn.manualAddress(), address);
    signIn.stop();
    EXPECT_FALSE(signIn.waiting());
    // A thread that is no longer joinable has been joined, so stop has waited for the listener to
    // finish and the refused connection below does not depend on timing.
    EXPECT_FALSE(signIn.listener.joinable());
    EXPECT_EQ(talkTo(juce::URL(address).getPort(), "GET / HTTP/1.1\r\n\r\n"), "-refused-");
}

// ---- through the user's registered browser ---------------------------------

TEST_F(BrowserListenerTest, TheRegisteredBrowserSignsInWithACodeTheStoreTakes) {
    testing_support::StoreDouble store;
    store.addAccount({});
    auto alice = platform::addInteractiveUser("alice");
    ASSERT_TRUE(alice);
    ASSERT_EQ(platform::reg::loadUserHive(alice->sid), 0u);
    // From here on the current user is alice, so the registry keys below go into her hive. It has
    // to be loaded before that.
    testing_support::ScopedAccount asAlice(alice->fullName());
    const auto log = machine.root() / "browser.log";
    // The program this user's classes name for web addresses.
    namespace reg = platform::reg;
    const std::string command = "/usr/bin/python3 \"" + testing_support::browserStandin() + "\" --control-port " +
                                std::to_string(store.controlPort()) +
                                " --before foreign-host,malformed,other-peer --log \"" + log.string() + "\" \"%1\"";
    for (const char* scheme : {"http", "https"}) {
        auto key = reg::createKey(reg::Root::currentUser,
                                  std::string("Software\\Classes\\") + scheme + "\\shell\\open\\command", reg::allAccess);
        ASSERT_TRUE(key);
        ASSERT_EQ(reg::setString(key->key, "", command), 0u);
    }

    // No opener is passed, so the attempt has to find the browser through the command registered
    // above.
    ASSERT_TRUE(signIn.start(
        appsettings::storeOrigin, "site",
        [this](std::string code, std::string verifier, std::string error) {
            result = Result{std::move(code), std::move(verifier), std::move(error)};
        },
        nullptr, true));
    // Three times the usual limit, as a separate Python process has to start and send four
    // requests first.
    ASSERT_TRUE(waitForResult(15000ms));
    EXPECT_EQ(result->error, "");
    // The order of the lines matters as much as their text: the three unwanted requests were dealt
    // with before the code was taken, so they did not end the attempt.
    EXPECT_EQ(testing_support::readHostFile(log),
              "foreign-host HTTP/1.1 400 Bad Request\nmalformed HTTP/1.1 400 Bad Request\nother-peer -closed-\n"
              "code HTTP/1.1 200 OK\n");

    // The store takes the code with the attempt's verifier, and a code only
    // with the verifier it was issued for.
    const auto signInWith = [&](const std::string& code, const std::string& verifier) {
        // The form outlives the request, which holds a plain pointer to it until perform returns.
        supportsend::Body form{"application/x-www-form-urlencoded",
                               "machine=m1&code=" + code + "&code_verifier=" + verifier};
        supporthttp::Request request;
        request.method = "POST";
        request.url = std::string(appsettings::storeOrigin) + "/api/nexory/account";
        request.body = &form;
        request.anonymous = true;
        return supporthttp::perform(request, {}, nullptr).status;
    };
    EXPECT_EQ(signInWith(result->code, result->verifier), 200);
    // Asks the store for a second code, tied to the same challenge, since the first has been used.
    // Sent with 64 times "a" as the verifier, it is wrong in that one respect, so the 401 comes
    // from the verifier and not from a spent code.
    const std::string another = store.siteCode("ada@example.test", nexoryweb::codeChallenge(result->verifier));
    EXPECT_EQ(signInWith(another, std::string(64, 'a')), 401);
}

}  // namespace

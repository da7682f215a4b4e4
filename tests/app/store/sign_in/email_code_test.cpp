// The e-mail code step against the store double: the happy road through the
// double's own code exchange, every row of the answer table from canned
// answers (Retry-After, a stall past the 20 s deadline), the input checks
// and the countdowns, with the step's clock moved by hand.
#include "app/store/sign_in/email_code.h"

#include <gtest/gtest.h>

#include "app/core/app_settings.h"
#include "app/look/language.h"
#include "app/look/text_lookup.h"
#include "app/store/sign_in/pkce.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "tests/app/look/gui_environment.h"

namespace {

using namespace torva::nexory;
using namespace std::chrono_literals;
using testing_support::StoreDouble;
using ui::EmailCode;
using ui::Text;

const std::string accountPath = "/api/nexory/account";

// Builds a list with a single answer for the double's queue. The extra text is spliced in behind
// the Content-Type value, so it has to begin with a comma and be valid JSON members: canned(429,
// "", retryAfter(90)) has the headers {"Content-Type":"text/plain","Retry-After":"90"}.
std::string canned(int status, const std::string& body, const std::string& extra = "") {
    return "[{\"status\":" + std::to_string(status) + ",\"headers\":{\"Content-Type\":\"text/plain\"" + extra +
           "},\"body\":" + testing_support::jsonString(body) + "}]";
}

std::string retryAfter(int seconds) { return ",\"Retry-After\":\"" + std::to_string(seconds) + "\""; }

// Runs the step against a live double with two clocks. The step reads the member now, which moves
// only when a test adds to it, while the worker's exchange takes real time. Payloads and leave
// calls are collected in vectors for the tests to compare.
class EmailCodeTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        look_tests::startGui();
        // The language goes out with the code request as lang, and the tests expect "en", so it is
        // fixed before the step opens. TearDown sets the shared value to French again.
        appearance::currentLanguage = appearance::Language::english;
        store.emplace();
        store->addAccount({});
        step.setSize(372, 252);
        step.clock = [this] { return now; };
        step.onLoginPayload = [this](std::vector<std::uint8_t> bytes) { payloads.push_back(std::move(bytes)); };
        step.onLeave = [this](bool site) { leaves.push_back(site); };
        step.active = true;
        step.open();
    }
    void TearDown() override { appearance::currentLanguage = appearance::Language::french; }

    // The worker's answer is applied by the next tick.
    void settle() {
        // A post refused by the input checks starts no exchange, so there is nothing to wait for
        // and no tick is made.
        if (!step.inFlight()) return;
        // The wait is measured on the real clock because now stands still; with the step's clock
        // this loop could not time out.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!step.answerReady() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
        // This tick applies the answer on the test's own thread. Until it runs, the step still
        // counts as in flight, even if the worker has finished.
        step.tick();
    }

    // Runs the first half of the step to its end: post(false) asks for a code, post(true) in
    // verify checks one.
    void request(const std::string& email = "ada@example.test") {
        step.emailField.setText(juce::String::fromUTF8(email.c_str()));
        step.post(false);
        settle();
    }

    void verify(const std::string& typed) {
        step.codeField.setText(typed);
        step.post(true);
        settle();
    }

    // The form bodies the double received on the account endpoint.
    std::vector<std::string> bodies() const {
        // Requests for a code and checks of a code share this endpoint, so both kinds are counted.
        // Tests compare the size before and after to show that nothing was sent.
        std::vector<std::string> out;
        for (const auto& r : store->requests())
            if (r.path == accountPath) out.push_back(r.body);
        return out;
    }

    // Returns the value still percent-encoded, or "-" if the parameter is absent, which keeps
    // absent apart from empty. The search includes the leading "&" and the "=", so "email" does
    // not match "email_code=" and a name is not found inside a longer one. A parameter at the very
    // start has no "&" and is handled by starts_with.
    static std::string parameter(const std::string& body, const std::string& name) {
        const std::string key = name + "=";
        std::size_t at = body.rfind("&" + key);
        at = at == std::string::npos ? (body.starts_with(key) ? 0 : std::string::npos) : at + 1;
        if (at == std::string::npos) return "-";
        const std::size_t end = body.find('&', at);
        return body.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
    }

    // Declared before step, so the step is destroyed first, while the double still exists. The
    // optional puts off its construction until SetUp.
    std::optional<StoreDouble> store;
    EmailCode step;
    // Starting 1000 hours after the clock's zero puts a default time_point far in the past, so a
    // time that was never set cannot look like a wait still running.
    EmailCode::Clock::time_point now = EmailCode::Clock::time_point{} + 1000h;
    std::vector<std::vector<std::uint8_t>> payloads;
    std::vector<bool> leaves;
};

TEST_F(EmailCodeTest, TheDoublesCodeSignsInWithTheVerifierItWasSentFor) {
    request();
    ASSERT_TRUE(step.codeSent()) << step.messageLine.getText();
    const std::string digits = store->lastEmailCode("ada@example.test");
    ASSERT_EQ(digits.size(), 6u);
    // Typed in two groups, as "123 - 456" for 123456. The comparison with the second body below
    // shows that only the digits are sent.
    verify(digits.substr(0, 3) + " - " + digits.substr(3));

    ASSERT_EQ(payloads.size(), 1u);
    const auto& bytes = payloads[0];
    // 133 is a head of 5 bytes, then 64 of code and 64 of verifier, which gives the offsets 5 and
    // 69 used next.
    ASSERT_EQ(bytes.size(), 133u);
    const std::string code(bytes.begin() + 5, bytes.begin() + 69), verifier(bytes.begin() + 69, bytes.end());
    const auto sent = bodies();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(parameter(sent[0], "action"), "email_code_request");
    EXPECT_EQ(parameter(sent[0], "lang"), "en");
    EXPECT_EQ(parameter(sent[0], "email"), "ada%40example.test");
    // The verifier is known only from the payload. Hashing it must give the challenge sent with
    // both requests, which proves that the step kept one pair from the request to the login.
    EXPECT_EQ(parameter(sent[0], "code_challenge"), nexoryweb::codeChallenge(verifier));
    // The whole body is compared, so a check of the code carries neither the address nor the
    // language.
    EXPECT_EQ(sent[1], "action=email_code_verify&code_challenge=" + nexoryweb::codeChallenge(verifier) +
                           "&email_code=" + digits);
    // The step closed and forgot everything.
    EXPECT_FALSE(step.active);
    EXPECT_FALSE(step.codeSent());
    EXPECT_TRUE(step.emailField.isEmpty());

    // What the agent then does with the payload: the store takes the code
    // with that verifier.
    supportsend::Body form{"application/x-www-form-urlencoded",
                           "machine=m1&code=" + code + "&code_verifier=" + verifier};
    supporthttp::Request exchange;
    exchange.method = "POST";
    exchange.url = std::string(appsettings::storeOrigin) + accountPath;
    exchange.body = &form;
    exchange.anonymous = true;
    EXPECT_EQ(supporthttp::perform(exchange, {}, nullptr).status, 200);
}

TEST_F(EmailCodeTest, RequestAnswers) {
    struct Row {
        const char* what;
        std::string answer;
        bool sent, browserOnly;
        std::optional<Text> error;
        // -1000h marks a row that must start no wait. It is not compared as a value; such rows
        // only require the resend time to lie before now.
        std::chrono::seconds resendIn;  // resendAt − now afterwards
    };
    // The 429 rows pin how Retry-After is read: 90 is taken as it is, 7200 is cut to 3600, and
    // both 0 and a missing header give 60. The 401 and 403 rows use bodies that mean something to
    // a code check but get the general answer on a request.
    const Row rows[] = {
        {"code sent", canned(200, "CODE_SENT"), true, false, std::nullopt, 60s},
        {"another 200", canned(200, "SENT"), false, true, Text::loginCodeUnavailable, -1000h},
        {"429, Retry-After 0", canned(429, "", retryAfter(0)), false, false, Text::loginCodeRate, 60s},
        {"429, Retry-After 7200", canned(429, "", retryAfter(7200)), false, false, Text::loginCodeRate, 3600s},
        {"429, Retry-After 90", canned(429, "", retryAfter(90)), false, false, Text::loginCodeRate, 90s},
        {"429 without Retry-After", canned(429, ""), false, false, Text::loginCodeRate, 60s},
        {"400", canned(400, "EMAIL_INVALID"), false, false, Text::loginCodeInvalidEmail, -1000h},
        {"500 unavailable", canned(500, "CODE_UNAVAILABLE"), false, true, Text::loginCodeUnavailable, -1000h},
        {"503", canned(503, "DOWN"), false, false, Text::loginCodeOffline, -1000h},
        {"401 on a request", canned(401, "CODE_INVALID"), false, true, Text::loginCodeUnavailable, -1000h},
        {"403 on a request", canned(403, "MFA_REQUIRED"), false, true, Text::loginCodeUnavailable, -1000h},
    };
    for (const auto& row : rows) {
        // The clock stands still throughout this test, so reset has to drop the wait of the row
        // before. After a 429 the resend time is at least 60 s ahead, yet the 400 row that follows
        // expects to be sent and to find that time in the past.
        step.reset();
        step.active = true;
        step.open();
        store->queue(accountPath, row.answer);
        request();
        EXPECT_EQ(step.codeSent(), row.sent) << row.what;
        EXPECT_EQ(step.browserOnly(), row.browserOnly) << row.what;
        EXPECT_EQ(step.showsError(), row.error.has_value()) << row.what;
        if (row.error) {
            EXPECT_EQ(step.messageLine.getText(), ui::text(*row.error)) << row.what;
        }
        if (row.resendIn > -1000h) {
            EXPECT_EQ(step.resendTime() - now, row.resendIn) << row.what;
        } else {
            EXPECT_LT(step.resendTime(), now) << row.what;
        }
        // Once only the browser is left, the primary button turns into the site button and its
        // click must report onLeave(true). leaves is not cleared between rows, so the last entry
        // is the one to read.
        if (row.browserOnly) {
            EXPECT_EQ(step.primaryButton.getButtonText(), ui::text(Text::loginSite)) << row.what;
            step.primaryButton.triggerClick();
            look_tests::pump(5);
            ASSERT_FALSE(leaves.empty());
            EXPECT_TRUE(leaves.back()) << row.what;
        }
    }
}

TEST_F(EmailCodeTest, VerificationAnswers) {
    // A 200 counts as the login code only if the body has the right form, as these 64 hex digits
    // do; the row answering "OK" is refused.
    const std::string hex(64, 'c');
    struct Row {
        const char* what;
        std::string answer;
        bool payload, browserOnly;
        std::optional<Text> error;
        bool blocked;
        // The two delays fall on either side of post(true), since expiry matters both before
        // sending and when the answer arrives. In the expiry row the check leaves at 595 s, within
        // the 600 s lifetime. Another 10 s makes 605 when the answer is applied, so a valid code
        // is dropped, although the 20 s deadline has not passed.
        std::chrono::seconds beforePost = 0s;    // after the code was sent
        std::chrono::seconds beforeAnswer = 0s;  // while the check runs
    };
    const Row rows[] = {
        {"the code", canned(200, hex), true, false, std::nullopt, false},
        {"the code after the local expiry", canned(200, hex), false, true, Text::loginCodeUnavailable, false, 595s, 10s},
        {"not a code", canned(200, "OK"), false, true, Text::loginCodeUnavailable, false},
        {"wrong code", canned(401, "CODE_INVALID"), false, false, Text::loginCodeInvalid, false},
        {"another 401", canned(401, "NO"), false, true, Text::loginCodeUnavailable, false},
        {"two-step account", canned(403, "MFA_REQUIRED"), false, true, Text::loginCodeWeb, false},
        {"another 403", canned(403, "FORBIDDEN"), false, true, Text::loginCodeUnavailable, false},
        {"400 on a check", canned(400, "FORM_INVALID"), false, true, Text::loginCodeUnavailable, false},
        {"rate limited", canned(429, "", retryAfter(120)), false, false, Text::loginCodeRate, true},
        {"500 unavailable", canned(500, "CODE_UNAVAILABLE"), false, true, Text::loginCodeUnavailable, false},
        {"502", canned(502, ""), false, false, Text::loginCodeOffline, false},
    };
    for (const auto& row : rows) {
        step.reset();
        step.active = true;
        step.open();
        payloads.clear();
        store->queue(accountPath, canned(200, "CODE_SENT"));
        request();
        ASSERT_TRUE(step.codeSent()) << row.what;
        store->queue(accountPath, row.answer);
        now += row.beforePost;
        step.codeField.setText("123456");
        step.post(true);
        // Sure to hold even if the double has already answered, because only a tick applies the
        // answer. That is what lets the clock move while the check runs.
        ASSERT_TRUE(step.inFlight()) << row.what;
        now += row.beforeAnswer;
        settle();
        EXPECT_EQ(payloads.size(), row.payload ? 1u : 0u) << row.what;
        EXPECT_EQ(step.browserOnly(), row.browserOnly) << row.what;
        if (row.error) {
            EXPECT_EQ(step.messageLine.getText(), ui::text(*row.error)) << row.what;
        }
        // Compares two truths: the block must end exactly 120 s from now in the rate-limited row
        // and must not do so in the others. Exact equality works because the clock moves only by
        // hand.
        EXPECT_EQ(step.blockedTime() - now == 120s, row.blocked) << row.what;
        if (row.blocked) {
            // Blocked: nothing is sent until the wait is over.
            const auto before = bodies().size();
            // Six valid digits are typed again, so the block is the only thing left that can stop
            // this post.
            step.codeField.setText("123456");
            step.post(true);
            EXPECT_FALSE(step.inFlight());
            EXPECT_FALSE(step.primaryButton.isEnabled());
            EXPECT_EQ(bodies().size(), before);
        }
        // An hour outlasts the 120 s block, the 60 s resend wait and the 600 s lifetime, so none
        // of them reaches into the next row.
        now += 1h;
    }
}

TEST_F(EmailCodeTest, AStallPastTheDeadlineIsCutOffAsOffline) {
    // The delay is 30 s of real time, longer than both the step's 20 s deadline and the 10 s that
    // settle waits, so the answer itself cannot end this exchange in time.
    store->queue(accountPath, "[{\"status\":200,\"body\":\"CODE_SENT\",\"delay_ms\":30000}]");
    step.emailField.setText("ada@example.test");
    step.post(false);
    ASSERT_TRUE(step.inFlight());
    EXPECT_EQ(step.primaryButton.getButtonText(), ui::text(Text::loginCodeSending));
    EXPECT_EQ(step.leaveButton.getButtonText(), ui::text(Text::commonCancel));
    step.tick();
    EXPECT_TRUE(step.inFlight());  // 19 s to go
    now += 20s;
    // Moving now took no real time. The real clock is read here so that the bound of 5 s shows the
    // exchange being cut off and not waited out.
    const auto cut = std::chrono::steady_clock::now();
    step.tick();  // the deadline: the exchange is abandoned
    settle();
    EXPECT_LT(std::chrono::steady_clock::now() - cut, 5s);
    EXPECT_FALSE(step.inFlight());
    EXPECT_FALSE(step.codeSent());
    EXPECT_EQ(step.messageLine.getText(), ui::text(Text::loginCodeOffline));
}

TEST_F(EmailCodeTest, LeavingWhileARequestRunsCancelsIt) {
    store->queue(accountPath, "[{\"status\":200,\"body\":\"CODE_SENT\",\"delay_ms\":3000}]");
    step.emailField.setText("ada@example.test");
    step.post(false);
    ASSERT_TRUE(step.inFlight());
    // With the answer set to come 3 s later, reset has to leave nothing in flight by the time it
    // returns, and the tick after it must find no payload to deliver.
    step.reset();
    EXPECT_FALSE(step.inFlight());
    EXPECT_FALSE(step.codeSent());
    step.tick();
    EXPECT_TRUE(payloads.empty());
}

TEST_F(EmailCodeTest, AddressesAreCheckedBeforeAnythingIsSent) {
    struct Case {
        std::string email;
        bool sent;
    };
    // "@example.test" is 13 bytes, so 241 letters before it make an address of exactly 254, the
    // longest that is sent.
    const std::string local(254 - 13, 'a');
    const Case cases[] = {
        {"@example.test", false},
        {"ada@@example.test", false},
        {"ada@example@test", false},
        {"ada@", false},
        {"ada", false},
        {"ada lovelace@example.test", false},
        {"ada\t@example.test", false},
        {local + "@example.test", true},        // 254 bytes
        {local + "a@example.test", false},       // 255 bytes
        {"  ada@example.test  ", true},          // trimmed
        {"zoë@exemple.test", true},
    };
    for (const auto& c : cases) {
        // An address refused by the step and one refused by the store end in the same message, so
        // only the count of bodies tells them apart. Answers queued for unsent cases stay in the
        // queue, which does no harm as they are all alike. A 400 also starts no resend wait, so
        // the next case can be posted at once.
        store->queue(accountPath, canned(400, "EMAIL_INVALID"));
        const auto before = bodies().size();
        request(c.email);
        EXPECT_EQ(bodies().size(), before + (c.sent ? 1 : 0)) << c.email;
        EXPECT_EQ(step.messageLine.getText(), ui::text(Text::loginCodeInvalidEmail)) << c.email;
    }
    // The last case was sent, so its body is the last one. The letter ë is two bytes in UTF-8, C3
    // AB, and each is escaped by itself.
    EXPECT_EQ(parameter(bodies().back(), "email"), "zo%C3%AB%40exemple.test");
}

TEST_F(EmailCodeTest, OnlySixDigitsAreSent) {
    store->queue(accountPath, canned(200, "CODE_SENT"));
    request();
    ASSERT_TRUE(step.codeSent());
    const auto before = bodies().size();
    // Too short, a letter among digits, too long, and six digits that are not ASCII. None may
    // start an exchange, and the message is the one about length even where the count is right.
    for (const char* typed : {"12345", "12345a", "1234567", "١٢٣٤٥٦"}) {
        step.codeField.setText(juce::String::fromUTF8(typed));
        step.post(true);
        EXPECT_FALSE(step.inFlight()) << typed;
        EXPECT_EQ(step.messageLine.getText(), ui::text(Text::loginCodeLength)) << typed;
    }
    EXPECT_EQ(bodies().size(), before);
    store->queue(accountPath, canned(401, "CODE_INVALID"));
    // Spaces and hyphens are dropped before the digits are counted, so this is a full code.
    verify("12-34 56");
    EXPECT_EQ(parameter(bodies().back(), "email_code"), "123456");
}

TEST_F(EmailCodeTest, CountdownsAndTheCodesLifetime) {
    store->queue(accountPath, canned(200, "CODE_SENT"));
    request();
    ASSERT_TRUE(step.codeSent());
    const auto wait = [](int n) { return ui::textWith(Text::loginCodeWait, {{"n", juce::String(n)}}); };
    EXPECT_EQ(step.resendButton.getButtonText(), wait(60));
    EXPECT_FALSE(step.resendButton.isEnabled());
    EXPECT_TRUE(step.resendButton.isVisible() && step.changeButton.isVisible());
    EXPECT_EQ(step.messageLine.getText(), ui::text(Text::loginCodeEmail));
    // While a countdown runs the step asks for a tick every 500 ms; once the code has expired and
    // nothing is left to count, it asks for none and returns 0.
    EXPECT_EQ(step.tickPeriod(), 500);
    // 29.5 s of 60 are gone and 30.5 remain. The label rounds up to 31, so it cannot show 0 while
    // the button is still held.
    now += 29500ms;
    step.tick();
    EXPECT_EQ(step.resendButton.getButtonText(), wait(31));
    // Brings the total to exactly 60 s, where the button must already be free.
    now += 30500ms;
    step.tick();
    EXPECT_EQ(step.resendButton.getButtonText(), ui::text(Text::loginCodeResend));
    EXPECT_TRUE(step.resendButton.isEnabled());

    // The code may be checked for 600 s; afterwards it is not even sent.
    now += 540s;
    // 29.5 + 30.5 + 540 is 600 s since the code was sent, so the limit itself already counts as
    // expired.
    step.tick();
    EXPECT_FALSE(step.codeField.isEnabled());
    EXPECT_EQ(step.messageLine.getText(), ui::text(Text::loginCodeExpired));
    const auto before = bodies().size();
    step.codeField.setText("123456");
    step.post(true);
    EXPECT_EQ(bodies().size(), before);
    EXPECT_EQ(step.tickPeriod(), 0);

    // Change email: back to the address, kept as it was.
    step.changeButton.triggerClick();
    look_tests::pump(5);
    EXPECT_FALSE(step.codeSent());
    EXPECT_TRUE(step.emailField.isVisible());
    EXPECT_EQ(step.emailField.getText(), "ada@example.test");
    EXPECT_EQ(step.primaryButton.getButtonText(), ui::text(Text::loginCodeSend));
}

TEST_F(EmailCodeTest, ARateLimitedRequestHoldsTheSendButtonWithACountdown) {
    store->queue(accountPath, canned(429, "", retryAfter(90)));
    request();
    EXPECT_EQ(step.primaryButton.getButtonText(), ui::textWith(Text::loginCodeWait, {{"n", "90"}}));
    EXPECT_FALSE(step.primaryButton.isEnabled());
    // JUCE keeps a component's alpha in 8 bits: 0.65 becomes 166 / 255, about 0.651, hence the
    // tolerance.
    EXPECT_NEAR(step.primaryButton.getAlpha(), 0.65f, 0.005f);
    now += 90s;
    step.tick();
    EXPECT_EQ(step.primaryButton.getButtonText(), ui::text(Text::loginCodeSend));
    EXPECT_TRUE(step.primaryButton.isEnabled());
}

TEST(FormEncoding, KeepsOnlyTheUnreservedFew) {
    // These characters pass through unchanged, parentheses and tilde included.
    EXPECT_EQ(ui::formEncode("a-Z_0.~()"), "a-Z_0.~()");
    // A space becomes %20 and not "+", and "%" is escaped too, so the text can be decoded without
    // doubt.
    EXPECT_EQ(ui::formEncode("a+b@c d&e=f/%"), "a%2Bb%40c%20d%26e%3Df%2F%25");
}

}  // namespace

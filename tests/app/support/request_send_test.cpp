/*
 * Tests the way a support request travels: typed text is cleaned, a Draft is composed into a
 * multipart body, an HTTP answer is read into a Result, and the send routine joins these steps
 * with token renewal and retries. The composing tests split the bytes again with readParts, which
 * needs the boundary derived from the same key that went into the body. The sending tests replace
 * the token agent and the network with scripted callbacks, so the order of posts, tokens and
 * stages can be compared exactly. Scripted answers are consumed in order, one per post, so each
 * script has to match the retries it is meant to cause.
 */
#include "app/support/request_send.h"

#include <gtest/gtest.h>

#include <deque>

#include "app/support/text_cleaning.h"
#include "common/base/json_reader.h"
#include "platform/base/utf8.h"
#include "tests/app/support/support_test_support.h"

namespace {

using namespace torva::nexory;
using namespace torva::nexory::supportsend;
using support_testing::readParts;

// Serves as the request key and as the source of the multipart boundary, so a body composed with
// another key cannot be split with boundaryOf(key).
constexpr const char* key = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";

// Decodes explicitly because the cases hold bytes above 0x7F, which the plain juce::String
// constructor does not take as UTF-8.
juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

// Line endings become a single \n, and outer whitespace, control characters and direction
// overrides go, while inner tabs stay. The neighbours of the removed ranges are tested too: U+202E
// is dropped but U+202F, one code point later, is kept.
TEST(CleanMessage, Rules) {
    const struct {
        const char* text;
        const char* cleaned;
    } cases[] = {
        {"  \t\x01\x02 \n ", ""},
        {"a\r\nb\rc", "a\nb\nc"},
        {"left\xE2\x80\xAEright", "leftright"},           // U+202E
        {"a\xE2\x81\xA6" "b\xE2\x81\xA9" "c", "abc"},      // U+2066, U+2069
        {"keep\xE2\x80\xAF" "this", "keep\xE2\x80\xAF" "this"},  // U+202F stays
        {"x\xC2\x85y\x7Fz", "xyz"},
        {"\xE2\x80\xA8line", "\xE2\x80\xA8line"},          // U+2028 is inside the kept range
        {" caf\xC3\xA9 \xF0\x9F\x8E\xB8 ", "caf\xC3\xA9 \xF0\x9F\x8E\xB8"},
        {"tab\there", "tab\there"},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanMessage(utf8(c.text)).toStdString(), c.cleaned) << c.text;
    // The limit is 6000 characters, and the excess is cut off rather than refused.
    EXPECT_EQ(cleanMessage(juce::String::repeatedString("a", 7000)).length(), 6000);
    // Cut, then trimmed again.
    EXPECT_EQ(cleanMessage(juce::String::repeatedString("a", 5999) + "  b").length(), 5999);
}

// The smallest useful draft: no kind, product, diagnostic or pictures, and wantThreads left at its
// default. Tests add just the fields they are about, so a new default here changes the body sizes
// and paths they all start from.
Draft draft() {
    Draft d;
    d.requestKey = key;
    d.message = "The plug-in stops";
    d.osName = "Windows 11 Pro";
    d.appVersion = "1.0.64";
    d.locale = "en";
    return d;
}

// Reads the first part, which is where compose puts the JSON. A body that cannot be split gives a
// void var, on which hasProperty is false, so a check that a member is absent needs a check of a
// present one beside it.
juce::var requestJson(const Body& body) {
    const auto parts = readParts(body.bytes, boundaryOf(key));
    if (!parts || parts->empty()) return {};
    return juce::JSON::parse(juce::String::fromUTF8(parts->front().content.c_str()));
}

// Fills in each optional piece at once and compares the parts byte for byte. The kind is left
// unset and comes out as "technical" because a product is named, and the path is the threads path
// although wantThreads is not set.
TEST(ComposeRequest, TheBodyReadsBack) {
    Draft d = draft();
    d.productId = "aurelia-verb";
    d.pluginVersion = "2.1.0";
    d.diagnosticKey = "9a4e28ba-2fa1-41d2-883f-0016d3cca427";
    d.diagnostic = Diagnostic{"report text", R"({"report":1})"};
    // The null entry in the middle must be skipped without using up a number: the pictures around
    // it become image-1 and image-2. The bool picks the format, true for PNG and false for JPEG,
    // and the bytes are not inspected to find it.
    d.pictures = {std::make_shared<Picture>(Picture{"\x89PNG one", true}), nullptr,
                  std::make_shared<Picture>(Picture{"\xFF\xD8\xFF two", false})};
    const Body body = compose(d);

    // Spelled out instead of computed, so that a change in the derivation shows. The dashes of the
    // key are removed: 15 characters of prefix and 32 hex digits make the 47 checked below.
    const std::string boundary = "HarbelleNexory-1b4e28ba2fa141d2883f0016d3cca427";
    EXPECT_EQ(boundaryOf(key), boundary);
    EXPECT_EQ(boundary.size(), 47u);
    EXPECT_EQ(body.contentType, "multipart/form-data; boundary=" + boundary);
    EXPECT_EQ(body.path, threadsPath);
    const auto parts = readParts(body.bytes, boundary);
    ASSERT_TRUE(parts);
    // One request part, two for the diagnostic and two for the pictures, always in that order,
    // since the checks below go by index.
    ASSERT_EQ(parts->size(), 5u);
    const auto headers = [&](std::size_t i) { return (*parts)[i].headers; };
    EXPECT_EQ(headers(0), (std::vector<std::string>{"Content-Disposition: form-data; name=\"request\"",
                                                     "Content-Type: application/json"}));
    EXPECT_EQ(headers(1), (std::vector<std::string>{
                              "Content-Disposition: form-data; name=\"diagnosticText\"; filename=\"diagnostic.txt\"",
                              "Content-Type: text/plain; charset=utf-8"}));
    EXPECT_EQ((*parts)[1].content, "report text");
    EXPECT_EQ(headers(2), (std::vector<std::string>{
                              "Content-Disposition: form-data; name=\"diagnosticJson\"; filename=\"diagnostic.json\"",
                              "Content-Type: application/json"}));
    EXPECT_EQ((*parts)[2].content, R"({"report":1})");
    EXPECT_EQ(headers(3), (std::vector<std::string>{"Content-Disposition: form-data; name=\"images[]\"; filename=\"image-1.png\"",
                                                     "Content-Type: image/png"}));
    EXPECT_EQ((*parts)[3].content, "\x89PNG one");
    EXPECT_EQ(headers(4), (std::vector<std::string>{"Content-Disposition: form-data; name=\"images[]\"; filename=\"image-2.jpg\"",
                                                     "Content-Type: image/jpeg"}));
    EXPECT_EQ((*parts)[4].content, "\xFF\xD8\xFF two");

    const std::string json = (*parts)[0].content;
    // The JSON is written on a single line.
    EXPECT_EQ(json.find('\n'), std::string::npos);
    // The members in their order.
    EXPECT_LT(json.find("\"requestKey\""), json.find("\"kind\""));
    EXPECT_LT(json.find("\"kind\""), json.find("\"productId\""));
    EXPECT_LT(json.find("\"message\""), json.find("\"environment\""));
    EXPECT_LT(json.find("\"locale\""), json.find("\"diagnostic\""));
    const juce::var request = juce::JSON::parse(juce::String::fromUTF8(json.c_str()));
    EXPECT_EQ(request["requestKey"].toString(), key);
    EXPECT_EQ(request["kind"].toString(), "technical");
    EXPECT_EQ(request["productId"].toString(), "aurelia-verb");
    EXPECT_EQ(request["message"].toString(), "The plug-in stops");
    EXPECT_EQ(request["environment"]["osName"].toString(), "Windows 11 Pro");
    EXPECT_EQ(request["environment"]["pluginVersion"].toString(), "2.1.0");
    EXPECT_EQ(request["environment"]["nexoryVersion"].toString(), "1.0.64");
    EXPECT_EQ(request["locale"].toString(), "en");
    EXPECT_EQ(request["diagnostic"]["key"].toString(), "9a4e28ba-2fa1-41d2-883f-0016d3cca427");
    // The notice version is not set in the draft: compose adds it next to the diagnostic key.
    EXPECT_EQ(request["diagnostic"]["noticeVersion"].toString(), "diagnostic-consentement-v3");
}

// Whatever the composed texts carry, the request part is JSON in strict
// UTF-8: surrogate halves (a text box can hold them) have no UTF-8 form and
// go with the cleaning; bytes that are no UTF-8 become replacements.
TEST(ComposeRequest, TheRequestPartIsStrictUtf8) {
    // Built from UTF-32 units so the surrogate halves reach the String without passing a UTF-8
    // decoder, which could alter them first. 0x110000 is one past the last Unicode code point, and
    // the final 0 ends the text.
    const juce::juce_wchar loneHalves[] = {'a', 0xD83C, 'b', 0xDFB9, 0x110000, 'c', 0};
    const juce::String typed(juce::CharPointer_UTF32(reinterpret_cast<const juce::CharPointer_UTF32::CharType*>(loneHalves)));
    EXPECT_EQ(cleanMessage(typed).toStdString(), "abc");

    // The last two messages skip cleanMessage on purpose, so compose itself has to repair them. A
    // surrogate encoded as ED A0 80 gives three replacement characters, one for each byte, and the
    // sequence cut short after F0 gives one.
    const struct {
        std::string message;
        std::string osName;
        const char* readBack;
    } cases[] = {
        {cleanMessage(typed).toStdString(), "Windows 11 Pro", "abc"},
        {"stops \xED\xA0\x80 here", "Windows \xC0 Pro", "stops \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD here"},
        {"cut \xF0", "\xFF", "cut \xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.message));
        Draft d = draft();
        d.message = c.message;
        d.osName = c.osName;
        const auto parts = readParts(compose(d).bytes, boundaryOf(key));
        ASSERT_TRUE(parts && !parts->empty());
        // Uses the strict parser, since a lenient one could accept bytes that this test is meant
        // to catch.
        const auto parsed = json::parseStrict(parts->front().content);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.value["message"].toString().toStdString(), c.readBack);
        // For the system name it is enough that the result is valid UTF-8; how many replacements
        // it holds is left open.
        EXPECT_TRUE(platform::isStrictUtf8(parsed.value["environment"]["osName"].toString().toStdString()));
    }
}

// The first half has no product, which decides several members at once: "technical" turns into
// "other" and the plug-in version is left out, though both were set in the draft.
TEST(ComposeRequest, KindsEnvironmentAndPath) {
    Draft d = draft();
    d.kind = "technical";
    d.pluginVersion = "2.1.0";  // never sent without a product
    // Line breaks and tabs inside the name become spaces and the ends are trimmed, because the
    // name has to fit on one line.
    d.osName = " Windows\n11\tPro ";
    // Fifty characters go in and the version is cut to 40.
    d.appVersion = std::string(50, '9');
    // A locale other than the supported ones falls back to "fr"; "en" passes through, as the test
    // above shows.
    d.locale = "de";
    Body body = compose(d);
    juce::var request = requestJson(body);
    EXPECT_EQ(request["kind"].toString(), "other");
    EXPECT_FALSE(request.hasProperty("productId"));
    EXPECT_FALSE(request["environment"].hasProperty("pluginVersion"));
    EXPECT_EQ(request["environment"]["osName"].toString(), "Windows 11 Pro");
    EXPECT_EQ(request["environment"]["nexoryVersion"].toString().length(), 40);
    EXPECT_EQ(request["locale"].toString(), "fr");
    EXPECT_FALSE(request.hasProperty("diagnostic"));
    EXPECT_EQ(body.path, requestPath);
    EXPECT_EQ(readParts(body.bytes, boundaryOf(key))->size(), 1u);

    // "billing" does not depend on a product, so it survives where "technical" did not.
    d.kind = "billing";
    // Both texts are empty once cleaned, so their members are dropped. The environment object
    // itself must still be sent, as {} and not as null or a missing member, which the search in
    // the raw bytes confirms.
    d.osName = d.appVersion = "\x01 ";
    body = compose(d);
    request = requestJson(body);
    EXPECT_EQ(request["kind"].toString(), "billing");
    ASSERT_TRUE(request["environment"].isObject());
    EXPECT_EQ(request["environment"].getDynamicObject()->getProperties().size(), 0);
    EXPECT_NE(body.bytes.find(R"("environment":{})"), std::string::npos);

    d.wantThreads = true;
    EXPECT_EQ(compose(d).path, threadsPath);
}

// A reply carries just the key and the message: the thread it belongs to already holds the kind,
// product and environment. Its pictures use the same part name and the same numbering from 1 as a
// new request.
TEST(ComposeRequest, ReplyBody) {
    const Body body = replyBody(key, "Thanks, it works", {std::make_shared<Picture>(Picture{"\xFF\xD8\xFFjpeg", false})});
    const auto parts = readParts(body.bytes, boundaryOf(key));
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    const juce::var request = juce::JSON::parse(juce::String::fromUTF8((*parts)[0].content.c_str()));
    EXPECT_EQ(request.getDynamicObject()->getProperties().size(), 2);
    EXPECT_EQ(request["requestKey"].toString(), key);
    EXPECT_EQ(request["message"].toString(), "Thanks, it works");
    EXPECT_EQ((*parts)[1].headers[0], "Content-Disposition: form-data; name=\"images[]\"; filename=\"image-1.jpg\"");
}

// A retryAfter of -1 stands for an answer that named no waiting time, which is different from a
// short one: it leads to the default of 60 seconds and not to the lower bound.
Answer answer(int status, const std::string& body = "", int retryAfter = -1) {
    Answer a;
    a.status = status;
    a.body = body;
    a.retryAfter = retryAfter;
    return a;
}

// A 201 counts as sent even when its body cannot be read, with number 0, while a 200 needs a valid
// number or it is a failure. 2147483648 is one more than an int can hold and so is not a valid
// number. A malformed id is dropped without changing the result.
TEST(ReadAnswer, StatusToResult) {
    const std::string id = "3f2b8c1e-0d4a-4b6e-9c7f-2a1b0c9d8e7f";
    const struct {
        Answer answer;
        // These two flags tell what the request carried, and they decide who is blamed for a 413
        // or an invalid file: pictures first, then the diagnostic, and with neither a plain
        // refusal. SUPPORT_DIAGNOSTIC_INVALID names its culprit, so there the diagnostic is
        // refused even when pictures were sent.
        bool diagnostic;
        bool pictures;
        int kind;
        int number;
        // Comes from the "id" member of the answer. The member called "requestId" ends up in the
        // text instead, as "ref ab12".
        const char* requestId;
        // Set for a 429 alone and held between 5 and 3600 seconds: 2 becomes 5, 7200 becomes 3600,
        // and no value becomes 60.
        int retryAfter;
        std::string text;
    } cases[] = {
        {answer(201, R"({"number":4101,"id":")" + id + R"(","requestId":"ab12"})"), false, false, sent, 4101, id.c_str(), 0,
         "http 201 - ref ab12"},
        {answer(200, R"({"number":7,"id":"NOT-AN-ID"})"), false, false, sent, 7, "", 0, "http 200 -"},
        {answer(200, R"({"id":"x"})"), false, false, failed, 0, "", 0, "http 200 - answer not read"},
        {answer(200, R"({"number":2147483648})"), false, false, failed, 0, "", 0, "http 200 - answer not read"},
        {answer(201, "not json"), false, false, sent, 0, "", 0, "http 201 -"},
        {answer(404, R"({"code":"NOT_FOUND"})"), false, false, closed, 0, "", 0, "http 404 NOT_FOUND"},
        {answer(503), false, false, closed, 0, "", 0, "http 503 -"},
        {answer(413), false, true, picturesRefused, 0, "", 0, "http 413 -"},
        {answer(413), true, false, diagnosticRefused, 0, "", 0, "http 413 -"},
        {answer(413), false, false, refused, 0, "", 0, "http 413 -"},
        {answer(422, R"({"code":"SUPPORT_FILE_INVALID"})"), true, true, picturesRefused, 0, "", 0, "http 422 SUPPORT_FILE_INVALID"},
        {answer(422, R"({"code":"SUPPORT_FILE_INVALID"})"), true, false, diagnosticRefused, 0, "", 0, "http 422 SUPPORT_FILE_INVALID"},
        {answer(422, R"({"code":"SUPPORT_DIAGNOSTIC_INVALID"})"), true, true, diagnosticRefused, 0, "", 0,
         "http 422 SUPPORT_DIAGNOSTIC_INVALID"},
        {answer(422, R"({"code":"SUPPORT_MESSAGE_INVALID"})"), true, true, messageInvalid, 0, "", 0,
         "http 422 SUPPORT_MESSAGE_INVALID"},
        {answer(422, R"({"code":"SUPPORT_FILE_INVALID"})"), false, false, refused, 0, "", 0, "http 422 SUPPORT_FILE_INVALID"},
        {answer(429, "", 2), false, false, rateLimited, 0, "", 5, "http 429 -"},
        {answer(429, "", 7200), false, false, rateLimited, 0, "", 3600, "http 429 -"},
        {answer(429), false, false, rateLimited, 0, "", 60, "http 429 -"},
        {answer(408), false, false, failed, 0, "", 0, "http 408 -"},
        {answer(302), false, false, failed, 0, "", 0, "http 302 -"},
        {answer(500, R"({"code":"INTERNAL"})"), false, false, failed, 0, "", 0, "http 500 INTERNAL"},
        {answer(403), false, false, refused, 0, "", 0, "http 403 -"},
        {answer(0), false, false, failed, 0, "", 0, "no answer, no reason told"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result r = readAnswer(c.answer, c.diagnostic, c.pictures);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.number, c.number);
        EXPECT_EQ(r.requestId, c.requestId);
        EXPECT_EQ(r.retryAfter, c.retryAfter);
        EXPECT_EQ(r.text, c.text);
    }
    // Status 0 means that no HTTP answer arrived. The transport's own reason then takes the place
    // of "no reason told".
    Answer broken = answer(0);
    broken.errorText = "send winhttp 12029";
    EXPECT_EQ(readAnswer(broken, false, false).text, "no answer, send winhttp 12029");
    // Cancelling wins over the status, so even a 200 that came in is not read.
    Answer cut = answer(200, "{}");
    cut.cancelled = true;
    EXPECT_EQ(readAnswer(cut, false, false).kind, cancelled);
    EXPECT_EQ(readAnswer(cut, false, false).text, "cancelled");
}

// A holder with a token, an agent that hands out new ones, and a poster
// that answers from a script and keeps the bodies it was given.
struct Sender {
    // Kept between calls of send on the same Sender, so a token stored or cleared by one send is
    // what the next one starts with.
    Token holder;
    std::deque<Answer> answers;
    std::vector<Body> posted;
    std::vector<std::string> tokens;
    int agentRequests = 0;

    // The callbacks capture this, so the result must not outlive the Sender. Numbering the tokens
    // lets a test tell a renewed token from the one held before.
    TokenAccess access() {
        return {[this](MessageType) {
                    Reply r;
                    r.status = ReplyStatus::ok;
                    r.affirmative = true;
                    const std::string token = "agent-" + std::to_string(++agentRequests);
                    r.payload.assign(token.begin(), token.end());
                    return r;
                },
                [] { return true; }};
    }

    Result send(Draft d, std::vector<std::pair<Stage, float>>* stages = nullptr) {
        // Qualified because this member function hides the free function of the same name.
        return supportsend::send(
            std::move(d), holder, access(), nullptr,
            [stages](Stage s, float f) {
                if (stages) stages->emplace_back(s, f);
            },
            [this](const Body& body, const std::string& token) {
                // Body and token are recorded before the answer is chosen, so posted[i] and
                // tokens[i] belong to the same attempt.
                posted.push_back(body);
                tokens.push_back(token);
                // An exhausted script answers 500, which reads as failed and causes no retry. An
                // unexpected extra post therefore shows up as a wrong result and a wrong count
                // instead of reading from an empty queue.
                Answer a = answers.empty() ? answer(500) : answers.front();
                if (!answers.empty()) answers.pop_front();
                return a;
            });
    }
};

// Three answers lead to another post: a 401 renews the token, a 404 on the threads path moves to
// the request path, and a refused product is left out. Each is tried once, and the text collects a
// note for it. Every block uses a new Sender, so no token or answer carries over.
TEST(SendRequest, RetriesOnlyWhereTheStoreAsks) {
    {
        SCOPED_TRACE("a refused token, renewed once");
        Sender s;
        s.holder.store("held");
        s.answers = {answer(401), answer(201, R"({"number":12})")};
        std::vector<std::pair<Stage, float>> stages;
        const Result r = s.send(draft(), &stages);
        EXPECT_EQ(r.kind, sent);
        EXPECT_EQ(r.number, 12);
        EXPECT_EQ(r.text, "token refused, again: http 201 -");
        EXPECT_EQ(s.tokens, (std::vector<std::string>{"held", "agent-1"}));
        // The held token is used without asking the agent, so the first stage is sending. The
        // token stage appears only after the 401, and a second sending follows it.
        EXPECT_EQ(stages, (std::vector<std::pair<Stage, float>>{{Stage::sending, 0.0f}, {Stage::token, 0.0f}, {Stage::sending, 0.0f}}));
    }
    {
        SCOPED_TRACE("refused twice");
        Sender s;
        // The holder starts empty, so the first token comes from the agent as well. The second 401
        // ends the attempt after two posts and leaves the holder empty, so a later send does not
        // pick up the refused token.
        s.answers = {answer(401), answer(401, R"({"code":"SUPPORT_TOKEN_INVALID"})")};
        const Result r = s.send(draft());
        EXPECT_EQ(r.kind, refused);
        EXPECT_EQ(r.text, "token refused, again: http 401 SUPPORT_TOKEN_INVALID");
        EXPECT_EQ(s.posted.size(), 2u);
        EXPECT_EQ(s.holder.current(), "");
    }
    {
        SCOPED_TRACE("the threads path closed");
        Sender s;
        Draft d = draft();
        d.wantThreads = true;
        // This draft has no pictures, so it can be composed again for the request path, and the
        // 201 there makes the whole send a success.
        s.answers = {answer(404), answer(201, R"({"number":3})")};
        const Result r = s.send(d);
        EXPECT_EQ(r.kind, sent);
        EXPECT_EQ(r.text, "threads closed, requests: http 201 -");
        ASSERT_EQ(s.posted.size(), 2u);
        EXPECT_EQ(s.posted[0].path, threadsPath);
        EXPECT_EQ(s.posted[1].path, requestPath);
    }
    {
        SCOPED_TRACE("a 404 on the request path closes");
        Sender s;
        s.answers = {answer(404)};
        const Result r = s.send(draft());
        EXPECT_EQ(r.kind, closed);
        EXPECT_EQ(s.posted.size(), 1u);
    }
    {
        SCOPED_TRACE("a 404 with pictures closes");
        Sender s;
        Draft d = draft();
        // The pictures are what sets this block apart from the fallback above: the 404 is final
        // after one post, and the request is not sent again without them.
        d.pictures = {std::make_shared<Picture>(Picture{"png", true})};
        s.answers = {answer(404)};
        EXPECT_EQ(s.send(d).kind, closed);
        EXPECT_EQ(s.posted.size(), 1u);
    }
    {
        SCOPED_TRACE("the product refused");
        Sender s;
        Draft d = draft();
        d.kind = "technical";
        d.productId = "gone-product";
        d.pluginVersion = "1.0";
        d.wantThreads = true;
        // First post: threads path with the product, refused. Second: threads path without it,
        // 404. Third: request path, where the product error comes again. There is no product left
        // to drop, so the result is a refusal and not a loop.
        s.answers = {answer(422, R"({"code":"SUPPORT_PRODUCT_INVALID"})"), answer(404),
                     answer(422, R"({"code":"SUPPORT_PRODUCT_INVALID"})")};
        const Result r = s.send(d);
        EXPECT_EQ(r.kind, refused);
        EXPECT_EQ(r.text, "product refused, without it: threads closed, requests: http 422 SUPPORT_PRODUCT_INVALID");
        ASSERT_EQ(s.posted.size(), 3u);
        // The body is composed anew and not patched: without the product the plug-in version goes
        // too and the kind falls back to "other".
        const juce::var again = requestJson(s.posted[1]);
        EXPECT_FALSE(again.hasProperty("productId"));
        EXPECT_FALSE(again["environment"].hasProperty("pluginVersion"));
        EXPECT_EQ(again["kind"].toString(), "other");
        EXPECT_EQ(s.posted[1].path, threadsPath);
        EXPECT_EQ(s.posted[2].path, requestPath);
    }
    {
        SCOPED_TRACE("the token note replaces the notes before it");
        Sender s;
        Draft d = draft();
        d.wantThreads = true;
        // The 404 moves to the request path, the 401 renews the token and the 429 ends it. The
        // text keeps only the token note, unlike the product note above, which stays in front of
        // the one that follows it.
        s.answers = {answer(404), answer(401), answer(429, "", 30)};
        const Result r = s.send(d);
        EXPECT_EQ(r.kind, rateLimited);
        EXPECT_EQ(r.retryAfter, 30);
        EXPECT_EQ(r.text, "token refused, again: http 429 -");
        EXPECT_EQ(s.posted.size(), 3u);
    }
}

TEST(SendRequest, TooLargeBodiesAreNotSent) {
    Draft d = draft();
    // The smallest message that makes the body one byte too large.
    const std::size_t base = compose(d).bytes.size() - d.message.size();
    d.message = std::string(largestBodyWithout + 1 - base, 'a');
    ASSERT_EQ(compose(d).bytes.size(), largestBodyWithout + 1);
    Sender s;
    Result r = s.send(d);
    EXPECT_EQ(r.kind, refused);
    EXPECT_EQ(r.text, "too large here");
    // The size is checked before a token is fetched, so an oversized request costs neither an
    // agent call nor a post.
    EXPECT_EQ(s.agentRequests, 0);
    EXPECT_TRUE(s.posted.empty());
    // Even an empty diagnostic counts as attached, so it is named as the reason and the user can
    // send again without it.
    d.diagnostic = Diagnostic{"", ""};
    EXPECT_EQ(s.send(d).kind, diagnosticRefused);
    // One letter less gives a body of exactly the limit, which must pass. The diagnostic has to go
    // as well, since its parts would add bytes.
    d.message.pop_back();
    d.diagnostic.reset();
    ASSERT_EQ(compose(d).bytes.size(), largestBodyWithout);
    s.answers = {answer(201, R"({"number":1})")};
    EXPECT_EQ(s.send(d).kind, sent);

    Draft big = draft();
    // The picture alone fills the larger limit, so the headers and the JSON around it push the
    // body over.
    big.pictures = {std::make_shared<Picture>(Picture{std::string(largestBodyWithPictures, 'x'), false})};
    EXPECT_EQ(s.send(big).kind, picturesRefused);
}

TEST(SendRequest, TokenFailuresAreTheResult) {
    Sender s;
    TokenAccess refusing{[](MessageType) {
                             Reply r;
                             r.status = ReplyStatus::needsLogin;
                             return r;
                         },
                         [] { return true; }};
    // Calls the free function directly because Sender::send would use its own agent, which always
    // grants a token. The stage callback is empty here, so send has to cope with having none.
    const Result r = supportsend::send(draft(), s.holder, refusing, nullptr, {}, [&](const Body& b, const std::string&) {
        s.posted.push_back(b);
        return answer(201);
    });
    EXPECT_EQ(r.kind, signInNeeded);
    // The poster would have answered 201, so the empty list together with signInNeeded shows that
    // the agent's refusal ended the send before any post.
    EXPECT_TRUE(s.posted.empty());
}

}  // namespace

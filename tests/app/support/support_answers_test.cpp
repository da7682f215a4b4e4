/*
 * Tests the readers that turn the JSON of the support inbox into lists of threads and single
 * threads with their messages. The builders from the test support write valid JSON, and extra
 * members passed to them repeat a name so that the later value wins, which lets a case spoil one
 * field at a time. Two kinds of fault are kept apart throughout: a bad id, number, time, author or
 * order makes the whole answer unreadable, while a bad descriptive field falls back to a default.
 * Limits are tested on both sides wherever the value just inside matters.
 */
#include "app/support/support_answers.h"

#include <gtest/gtest.h>

#include "tests/app/support/support_test_support.h"

namespace {

using namespace torva::nexory::inbox;
using support_testing::listJson;
using support_testing::messageJson;
using support_testing::summaryJson;
using support_testing::threadId;
using support_testing::threadJson;

// Gives valid JSON whose depth equals the argument, so depth is the only thing that can make it
// unreadable.
std::string nested(int levels) { return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']'); }

TEST(SupportAnswers, BodiesThatAreNoAnswer) {
    const struct {
        // A std::string and not a char pointer, because one case holds a NUL byte. Its length of
        // 11 is passed explicitly, as the constructor would otherwise stop at that byte.
        std::string body;
        bool readable;
    } cases[] = {
        {R"({"a":1})", true},
        {"", false},
        {std::string("{\"a\":\"x\0y\"}", 11), false},      // a NUL byte, even inside a text
        {nested(16), true},
        {nested(17), false},                                // valid JSON, too deep
        {R"({"a":"[[[[[[[[[[[[[[[[[[[[[["})", true},       // brackets inside a text do not count
        {"{\"a\":\"\xC3\x28\"}", false},                    // a broken sequence
        {"{\"a\":\"\xC0\xAF\"}", false},                    // an overlong form
        {"{\"a\":\"\xED\xA0\x80\"}", false},                // a surrogate
        {"{\"a\":\"\xF4\x90\x80\x80\"}", false},            // above U+10FFFF
        {"{\"a\":\"caf\xC3\xA9\"}", true},
        {R"({"a":1} x)", false},
        {"{\"a\":", false},
    };
    // A void var is the sign for an unreadable body, so no separate error value has to be checked.
    for (const auto& c : cases) EXPECT_EQ(!parseAnswer(c.body).isVoid(), c.readable) << c.body;
}

TEST(SupportAnswers, CodesAndRequestIds) {
    EXPECT_EQ(answerCode(R"({"code":"SUPPORT_TOKEN_INVALID"})"), "SUPPORT_TOKEN_INVALID");
    // Lower case, an empty body, an array, a number and a code of 65 letters all give "-", which
    // can go into a status text as it is.
    for (const std::string& body : std::vector<std::string>{R"({"code":"support_token_invalid"})", std::string(""), std::string("[1]"),
                                   std::string(R"({"code":12})"), R"({"code":")" + std::string(65, 'A') + R"("})"})
        EXPECT_EQ(answerCode(body), "-") << body;
    // The result brings its own leading space and "ref", so it can be appended to a text directly;
    // with no valid id it is empty and adds nothing. Hex digits of either case and dashes are
    // accepted.
    EXPECT_EQ(readRequestId(R"({"requestId":"a1B2-c3"})"), " ref a1B2-c3");
    EXPECT_EQ(readRequestId(R"({"requestId":"not hex"})"), "");
    EXPECT_EQ(readRequestId(R"({"requestId":""})"), "");
    EXPECT_EQ(readRequestId("{}"), "");
}

TEST(SupportAnswers, Times) {
    const auto at = [](const char* text) { return readTime(juce::var(text)); };
    EXPECT_EQ(at("1970-01-01T00:00:00Z"), std::nullopt);  // before 2000
    // The first moment accepted, in milliseconds since 1970: 946684800 seconds times 1000.
    EXPECT_EQ(at("2000-01-01T00:00:00Z"), std::optional<std::int64_t>(946684800000));
    // 2024 is a leap year with 29 days in February, so the 30th rolls over to March 1.
    EXPECT_EQ(at("2024-02-30T10:00:00Z"), at("2024-03-01T10:00:00Z"));  // the day is checked against 1 to 31 only
    // A 60th second is allowed, as in a leap second, and rolls into the next minute; 61 is refused
    // below.
    EXPECT_EQ(at("2031-03-04T10:00:60Z"), at("2031-03-04T10:01:00Z"));
    // Covers the years outside 2000 to 2200, each field just past its range, and forms other than
    // the one with a closing Z. The last text has the right length of 20 characters, so a length
    // check alone would let it through.
    for (const char* text : {"2031-03-04T10:00:00+01:00", "2031-03-04T10:00:00", "1999-12-31T23:59:59Z",
                             "2201-01-01T00:00:00Z", "2031-13-04T10:00:00Z", "2031-03-32T10:00:00Z",
                             "2031-03-04T24:00:00Z", "2031-03-04T10:60:00Z", "2031-03-04 10:00:00Z",
                             "2031-03-04T10:00:61Z", "2031-3-04T10:00:00Z", "20310304T100000Z0000"})
        EXPECT_EQ(at(text), std::nullopt) << text;
    EXPECT_EQ(readTime(juce::var(20310304)), std::nullopt);
}

// Matching is case-sensitive. An unknown status gives 0 and an unknown kind gives 4, but an
// unknown author gives no value at all, which is what lets the readers reject the answer.
TEST(SupportAnswers, WordsAreExact) {
    EXPECT_EQ(statusOf("waiting_customer"), 1);
    EXPECT_EQ(statusOf("resolved"), 3);
    EXPECT_EQ(statusOf("Resolved"), 0);
    EXPECT_EQ(statusOf(juce::var()), 0);
    EXPECT_EQ(kindOf("billing"), 3);
    EXPECT_EQ(kindOf("Billing"), 4);
    EXPECT_EQ(authorOf("studio"), std::optional<int>(2));
    EXPECT_EQ(authorOf("Harbelle"), std::nullopt);
}

TEST(SupportAnswers, ThirtyOneThreadsGiveThirtyAndMore) {
    // The 31st thread proves that there are more, so it overrides the "more":false in the body.
    // The first 30 are kept, in their order.
    const auto list = readThreads(listJson(31, R"("more":false,"images":2)"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->threads.size(), 30u);
    EXPECT_TRUE(list->more);
    EXPECT_EQ(list->threads.front().id, juce::String(threadId(1)));
    EXPECT_EQ(list->images, 2);

    // Exactly 30 is a full list and not a cut one, and a missing image count reads as 0.
    const auto thirty = readThreads(listJson(30));
    ASSERT_TRUE(thirty);
    EXPECT_FALSE(thirty->more);
    EXPECT_EQ(thirty->images, 0);
    // In the other direction the body is believed: two threads with "more":true still report more.
    EXPECT_TRUE(readThreads(listJson(2, R"("more":true)"))->more);
}

TEST(SupportAnswers, ImagesAreClamped) {
    const struct {
        // Pasted into the JSON as it stands, so the cases can differ in type as well as in value.
        // Whole numbers up to 1000 are clamped to 3, while 1001, a negative, a fraction form, a
        // text or a bool count as no number and give 0.
        const char* value;
        int images;
    } cases[] = {{"2", 2}, {"7", 3}, {"1000", 3}, {"1001", 0}, {"-1", 0}, {"2.0", 0}, {"\"2\"", 0}, {"true", 0}};
    for (const auto& c : cases) {
        const auto list = readThreads(listJson(1, std::string(R"("images":)") + c.value));
        ASSERT_TRUE(list) << c.value;
        EXPECT_EQ(list->images, c.images) << c.value;
    }
}

TEST(SupportAnswers, OneBadSummaryMakesTheListUnreadable) {
    // The first summary is always good, so a rejected list can only be due to the second one.
    const auto withSecond = [](const std::string& second) {
        return R"({"threads":[)" + summaryJson(1) + "," + second + "]}";
    };
    const std::string id = threadId(2);
    // Puts capital hex digits into an otherwise valid id, since only lower case is accepted.
    const std::string upper = juce::String(id).replace("0000000002", "00000000AB").toStdString();
    // 2147483648 is one more than an int holds, and 9007199254740993 is 2^53 + 1, beyond the range
    // where a double holds every whole number. 12.0 is refused although its value is whole,
    // because it is not written as an integer.
    const std::string unreadable[] = {
        withSecond(summaryJson(1)),                                                  // the same id twice
        withSecond(summaryJson(2, R"("number":0)")),
        withSecond(summaryJson(2, R"("number":2147483648)")),
        withSecond(summaryJson(2, R"("number":12.0)")),
        withSecond(summaryJson(2, R"("lastReply":9007199254740993)")),
        withSecond(summaryJson(2, R"("lastReply":-1)")),
        withSecond(summaryJson(2, R"("lastFrom":"robot")")),
        withSecond(summaryJson(2, R"("lastAt":"2031-03-04T10:00:00+00:00")")),
        withSecond(summaryJson(2, R"("id":")" + upper + "\"")),
        withSecond(R"({"id":")" + id + R"(","number":5,"lastAt":"2031-03-04T10:00:00Z","lastFrom":"you"})"),  // no lastReply
        withSecond("[]"),
        R"({"threads":{}})",
        R"([])",
    };
    for (const auto& body : unreadable) EXPECT_FALSE(readThreads(body)) << body;
    // The repeated member reads with its last value: still one id.
    EXPECT_TRUE(readThreads(withSecond(summaryJson(2, R"("lastReply":9007199254740992)"))));
}

TEST(SupportAnswers, SummaryFieldsAndTheirDefaults) {
    // None of the wrong values in the first summary makes the list unreadable. The 1 is not taken
    // for true, the number 17 is not turned into a text, unknown words get their fallbacks, and
    // the 100 letters are cut to 81.
    const auto list = readThreads(R"({"threads":[)" +
                                  summaryJson(1, R"("kind":"rocket","status":"done","diagnosticSent":1,)"
                                                 R"("productId":17,"firstLine":")" + std::string(100, 'f') + "\"") +
                                  "," + summaryJson(2, R"("diagnosticSent":true,"kind":"machine","status":"closed")") + "]}");
    ASSERT_TRUE(list);
    const auto& first = list->threads[0];
    EXPECT_EQ(first.kind, 4);
    EXPECT_EQ(first.status, 0);
    EXPECT_FALSE(first.diagnosticSent);
    EXPECT_EQ(first.productId, "");
    EXPECT_EQ(first.firstLine.length(), 81);
    EXPECT_EQ(first.number, 1001);
    EXPECT_EQ(first.lastReply, 10);
    EXPECT_EQ(first.lastFrom, 1);
    // Known values in the second summary show that the defaults above come from the bad input and
    // are not simply what the reader returns.
    const auto& second = list->threads[1];
    EXPECT_TRUE(second.diagnosticSent);
    EXPECT_EQ(second.kind, 2);
    EXPECT_EQ(second.status, 4);
}

TEST(SupportAnswers, TextsAreCleaned) {
    const struct {
        std::string json;  // a JSON string literal's inner text
        // A title has to stay on one line, so its line break becomes a space, while a body keeps
        // it as \n. Tabs become spaces in both. Invisible and direction characters are removed,
        // but the joiner U+200D and the hyphen U+2010 stay.
        const char* title;
        const char* body;
    } cases[] = {
        {R"(a\r\nb)", "a b", "a\nb"},
        {R"(a\tb)", "a b", "a b"},
        {"a\\u202Eb\\u200Bc\\u00ADd\\uFEFFe\\u2066f", "abcdef", "abcdef"},
        {"x\\u0007y\\u0085z", "xyz", "xyz"},
        {"join\\u200Dkeep\\u2010dash", "join\xE2\x80\x8Dkeep\xE2\x80\x90" "dash", "join\xE2\x80\x8Dkeep\xE2\x80\x90" "dash"},
        {"tag\xF3\xA0\x80\x81" "end", "tagend", "tagend"},
    };
    for (const auto& c : cases) {
        const auto list = readThreads(R"({"threads":[)" + summaryJson(1, R"("title":")" + c.json + "\"") + "]}");
        ASSERT_TRUE(list) << c.json;
        EXPECT_EQ(list->threads[0].title.toStdString(), c.title) << c.json;
        const auto thread = readMessages(threadJson(1, {R"({"id":1,"at":"2031-03-04T10:00:00Z","from":"you","body":")" + c.json + R"("})"}),
                                         threadId(1));
        ASSERT_TRUE(thread) << c.json;
        EXPECT_EQ(thread->messages[0].body.toStdString(), c.body) << c.json;
    }
    // Limits count characters, not bytes.
    const auto long_ = readThreads(R"({"threads":[)" + summaryJson(1, R"("title":")" + std::string(210, 'a') + "\"") + "]}");
    ASSERT_TRUE(long_);
    EXPECT_EQ(long_->threads[0].title.length(), 200);
    // Each of the 250 letters takes two bytes, 500 in all. A limit counted in bytes would leave
    // 100 letters instead of 200.
    const std::string accents = [] { std::string s; for (int i = 0; i < 250; ++i) s += "\xC3\xA9"; return s; }();
    const auto accented = readThreads(R"({"threads":[)" + summaryJson(1, R"("excerpt":")" + accents + "\"") + "]}");
    EXPECT_EQ(accented->threads[0].excerpt.length(), 200);
}

TEST(SupportAnswers, Threads) {
    const std::string id = threadId(7);
    // Message ids have to rise but may skip, as 3, 5 and 9 do. The studio name is kept only on
    // messages written by a studio, so the one on the last message is ignored.
    const auto thread = readMessages(threadJson(7, {messageJson(3, "you"), messageJson(5, "studio", R"("studio":"Studio A")"),
                                                    messageJson(9, "harbelle", R"("studio":"ignored")")},
                                                R"("sharedWithStudio":true,"studio":"Studio A","title":"T")"),
                                     id);
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->id, juce::String(id));
    EXPECT_EQ(thread->number, 1007);
    EXPECT_EQ(thread->status, 1);
    EXPECT_TRUE(thread->sharedWithStudio);
    EXPECT_FALSE(thread->cut);
    ASSERT_EQ(thread->messages.size(), 3u);
    EXPECT_EQ(thread->messages[1].studio, "Studio A");
    EXPECT_EQ(thread->messages[2].studio, "");
    EXPECT_EQ(thread->messages[2].body, "Message 9");

    // One bad message rejects the whole thread. The id in the answer is compared with the one
    // asked for, so a valid thread 8 is no answer to a request for thread 7.
    const std::string unreadable[] = {
        threadJson(7, {messageJson(3), messageJson(5), messageJson(4)}),      // ids going back
        threadJson(7, {messageJson(3), messageJson(3)}),                      // the same id twice
        threadJson(7, {messageJson(0)}),
        threadJson(7, {messageJson(1, "nobody")}),
        threadJson(7, {R"({"id":1,"from":"you"})"}),                           // no time
        threadJson(7, {"[]"}),
        threadJson(8, {messageJson(1)}),                                      // another thread's answer
        R"({"id":")" + id + R"(","number":1})",                                // no messages
        R"({"id":")" + id + R"(","number":0,"messages":[]})",
    };
    for (const auto& body : unreadable) EXPECT_FALSE(readMessages(body, id)) << body;
    // This id has letters, which the generated ids lack, so upper case really makes a difference
    // here. It also shows that a thread with an empty message list is readable.
    const std::string lettered = "abcdef00-0000-4000-8000-000000000007";
    const std::string withLetters = R"({"id":")" + lettered + R"(","number":1,"messages":[]})";
    EXPECT_TRUE(readMessages(withLetters, juce::String(lettered)));
    EXPECT_FALSE(readMessages(withLetters, juce::String(lettered).toUpperCase()));
}

TEST(SupportAnswers, LongThreadsKeepTheirLastFiftyMessages) {
    std::vector<std::string> messages;
    // Of the ids 1 to 51 the oldest is dropped, so the kept ones run from 2 to 51.
    for (int i = 1; i <= 51; ++i) messages.push_back(messageJson(i));
    const auto thread = readMessages(threadJson(7, messages), threadId(7));
    ASSERT_TRUE(thread);
    EXPECT_TRUE(thread->cut);
    ASSERT_EQ(thread->messages.size(), 50u);
    EXPECT_EQ(thread->messages.front().id, 2);
    // Back to exactly 50 messages, which is not a cut, unless the answer itself says so.
    messages.pop_back();
    EXPECT_FALSE(readMessages(threadJson(7, messages), threadId(7))->cut);
    EXPECT_TRUE(readMessages(threadJson(7, messages, R"("cut":true)"), threadId(7))->cut);
    // An element dropped as one of the first is not read at all.
    messages.insert(messages.begin(), "\"not a message\"");
    messages.push_back(messageJson(51));
    EXPECT_TRUE(readMessages(threadJson(7, messages), threadId(7)));
}

TEST(SupportAnswers, Files) {
    // Files are descriptive, so a bad one is repaired and not refused: an empty or missing name
    // becomes "image", and a negative or fractional size becomes 0. The bare 7 is no object but
    // still takes up a place, as files[3].
    std::string files = R"("files":[{"name":"","size":12},{"size":-4},{"name":"shot.png","size":1.5},7)";
    for (int i = 0; i < 8; ++i) files += R"(,{"name":"more","size":9007199254740992})";
    files += "]";
    const auto thread = readMessages(threadJson(7, {messageJson(1, "you", files), messageJson(2, "you", R"("files":{"name":"x"})")}),
                                     threadId(7));
    ASSERT_TRUE(thread);
    const auto& first = thread->messages[0].files;
    ASSERT_EQ(first.size(), 10u);  // the 11th and 12th are dropped
    EXPECT_EQ(first[0].name, "image");
    EXPECT_EQ(first[0].size, 12);
    EXPECT_EQ(first[1].name, "image");
    EXPECT_EQ(first[1].size, 0);
    EXPECT_EQ(first[2].name, "shot.png");
    EXPECT_EQ(first[2].size, 0);
    EXPECT_EQ(first[3].name, "image");
    EXPECT_EQ(first[9].size, 9007199254740992);
    // An object where a list is expected gives no files, and the message itself is still read.
    EXPECT_TRUE(thread->messages[1].files.empty());
}

}  // namespace

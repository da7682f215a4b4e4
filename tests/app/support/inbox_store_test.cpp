// The inbox engine against the store double over HTTPS, with the agent's
// token step played by the host: the API as the store serves it, and its
// faults.
#include <gtest/gtest.h>

#include <thread>

#include "app/core/picture_decoder.h"
#include "app/support/application_host.h"
#include "app/support/inbox_engine.h"
#include "app/support/support_answers.h"
#include "common/base/sha256_hex.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "tests/app/support/inbox_over_https.h"
#include "tests/app/support/support_test_support.h"

namespace {

using namespace torva::nexory;
using namespace torva::nexory::inbox;
using namespace std::chrono_literals;
using testing_support::jsonString;
using support_testing::InboxOverHttps;

juce::var json(const std::string& text) { return juce::JSON::parse(juce::String::fromUTF8(text.c_str())); }


// One signed-in session from start to end. The steps build on each other, and the single token
// counted at the end covers all of them.
TEST_F(InboxOverHttps, ListThreadReplyAndNewRequest) {
    support(R"({"generate":31})");
    engine->openList();
    settle();
    EXPECT_EQ(engine->listState, 2);
    // Of the 31 generated threads the first page holds 30, and the one left over sets more.
    EXPECT_EQ(engine->summaries.size(), 30u);
    EXPECT_TRUE(engine->more);
    EXPECT_EQ(engine->imagesPerMessage, 3);
    EXPECT_EQ(tokens.load(), 1);

    const juce::String id = firstId();
    engine->openThread(id);
    settle();
    ASSERT_TRUE(engine->loads[id].thread);
    EXPECT_EQ(engine->loads[id].thread->messages.size(), 2u);

    juce::Image shot(juce::Image::ARGB, 300, 200, true, juce::SoftwareImageType());
    shot.clear(shot.getBounds(), juce::Colours::teal);
    engine->addPicture(id, pictureFile("screen.png", shot, true));
    settle();
    ASSERT_EQ(engine->pictures(id).size(), 1u);
    // Copied before the reply goes out, so that the size and the SHA-256 on the store's side can
    // be compared with the bytes the engine made, not with the file on disk.
    const std::string sent = engine->pictures(id)[0].made->bytes;
    engine->setDraft(id, "Here is what I see");
    ASSERT_EQ(engine->reply(id), accepted);
    settle();
    EXPECT_EQ(engine->outgoingFor(id), nullptr);
    const auto& messages = engine->loads[id].thread->messages;
    // The generated thread had two messages; the reply is the third.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages.back().body, "Here is what I see");
    ASSERT_EQ(messages.back().files.size(), 1u);
    // The picture was added as screen.png, yet the local file name does not reach the thread.
    EXPECT_EQ(messages.back().files[0].name, "image-1.png");
    EXPECT_EQ(messages.back().files[0].size, static_cast<std::int64_t>(sent.size()));
    const juce::var pictures = inboxOfStore()["threads"][0]["pictures"];
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0]["sha256"].toString().toStdString(), sha256Hex(sent));

    // Drafts and pictures of a request that has no thread yet are kept under newRequestKey in
    // place of a thread id.
    engine->addPicture(newRequestKey, pictureFile("photo.jpg", shot, false));
    settle();
    engine->setDraft(newRequestKey, "My plug-in does not load");
    ASSERT_EQ(engine->write(technical, "aurelia-verb", "2.1.0"), accepted);
    settle();
    // State 3 means the store has taken the request, and its number and id are filled in by then.
    // A refused write ends in state 2.
    EXPECT_EQ(engine->writeState.state, 3);
    EXPECT_GT(engine->writeState.number, 0);
    EXPECT_TRUE(isThreadId(engine->writeState.requestId));
    const juce::var request = inboxOfStore()["requests"][0];
    EXPECT_EQ(request["path"].toString(), "/api/v2/nexory/support/threads");
    EXPECT_EQ(request["kind"].toString(), "technical");
    EXPECT_EQ(request["productId"].toString(), "aurelia-verb");
    EXPECT_EQ(request["pictures"][0]["type"].toString(), "image/jpeg");
    engine->openList();
    settle();
    EXPECT_EQ(engine->thread(engine->writeState.requestId)->number, engine->writeState.number);
    EXPECT_EQ(tokens.load(), 1);  // one token served every exchange
    EXPECT_TRUE(lines.isEmpty()) << lines.joinIntoString("\n");
}

TEST_F(InboxOverHttps, ListFaults) {
    support(R"({"generate":2})");
    // State 2 is a list that was read, 3 one that failed; closed leaves 0 and no failure. Seconds
    // are rounded up to minutes, so 90 become 2. The token-refused row still ends in state 2,
    // because the second try gets the list. Keep closed as the last row, since the check after the
    // loop looks at what it leaves in force.
    const struct {
        const char* kind;
        std::string extra;
        int listState;
        int failure;
        int minutes;
        const char* line;
    } cases[] = {
        {"token-refused", "", 2, 0, 0, "inbox: token refused, again"},
        {"duplicate-ids", "", 3, server, 0, "inbox: list unreadable, http 200, "},
        {"invalid-utf8", "", 3, server, 0, "inbox: list unreadable, http 200, "},
        {"oversized", "", 3, server, 0, "inbox: list unreadable, http 200, 0 bytes"},
        {"rate-limited", R"("seconds":90)", 3, inbox::wait, 2, "inbox: list http 429 SUPPORT_RATE_LIMITED"},
        {"server-error", R"("status":502)", 3, server, 0, "inbox: list http 502 SERVER_ERROR"},
        {"unauthenticated", "", 3, signIn, 0, "inbox: list http 401 UNAUTHENTICATED"},
        {"gone", "", 3, refusedKind, 0, "inbox: list http 410 THREAD_GONE"},
        {"closed", "", 0, 0, 0, "inbox: list http 503 SUPPORT_CLOSED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Switching to no account and back drops what the row before left behind. Without it the
        // wait of the rate-limited row could reach into the next one, which has to ask the store
        // again to log its own status.
        engine->accountRead("", "1.0.64");
        engine->accountRead("ada@example.test", "1.0.64");
        // Cleared after the switch of account, so that the count of one below covers this row's
        // list alone.
        lines.clear();
        fault("list", c.kind, c.extra);
        engine->openList();
        settle();
        EXPECT_EQ(engine->listState, c.listState);
        EXPECT_EQ(engine->listFailure, c.failure);
        EXPECT_EQ(engine->listMinutes, c.minutes);
        ASSERT_EQ(lines.size(), 1) << lines.joinIntoString("\n");
        // Only the start is compared, because the rows for unreadable answers leave out the byte
        // count that may follow.
        EXPECT_TRUE(lines[0].startsWith(c.line)) << lines[0];
    }
    EXPECT_TRUE(engine->readBlocked());  // the last one closed reading for half an hour
}

TEST_F(InboxOverHttps, ThreadAndReplyFaults) {
    support(R"({"generate":2})");
    engine->openList();
    settle();
    const juce::String id = firstId();

    fault("thread", "not-found");
    engine->openThread(id);
    settle();
    EXPECT_EQ(engine->loads[id].failure, notFound);
    EXPECT_EQ(engine->thread(id), nullptr);
    // Two threads were generated. The one the store no longer finds is also taken off the list, so
    // firstId() now gives the other.
    EXPECT_EQ(engine->summaries.size(), 1u);

    const juce::String other = firstId();
    const struct {
        const char* kind;
        int failure;
    } refusals[] = {{"file-invalid", fileInvalid}, {"message-invalid", messageInvalid}, {"server-error", server}};
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.kind);
        fault("reply", c.kind);
        engine->setDraft(other, "A reply");
        ASSERT_EQ(engine->reply(other), accepted);
        settle();
        ASSERT_NE(engine->outgoingFor(other), nullptr);
        EXPECT_EQ(engine->outgoingFor(other)->failure, c.failure);
        // Turns the failed reply back into a draft, which clears the way for the next round. After
        // the last round "A reply" is still the draft, and the reply after the loop sends it
        // without another setDraft().
        engine->editFailed(other);
    }

    // The store takes the reply, but the thread it answers with is too long:
    // sent all the same, and the thread read again.
    fault("reply", "oversized");
    ASSERT_EQ(engine->reply(other), accepted);
    settle();
    // A second round, in case the new read of the thread starts only after the first one found
    // nothing busy.
    settle();
    EXPECT_EQ(engine->outgoingFor(other), nullptr);
    ASSERT_TRUE(engine->loads[other].thread);
    EXPECT_EQ(engine->loads[other].thread->messages.back().body, "A reply");
    EXPECT_TRUE(lines.contains("inbox: reply answered, thread unreadable"));

    fault("reply", "rate-limited", R"("seconds":61)");
    engine->setDraft(other, "Again");
    ASSERT_EQ(engine->reply(other), accepted);
    settle();
    EXPECT_EQ(engine->outgoingFor(other)->failure, inbox::wait);
    // A started minute counts in full: 61 seconds are shown as 2 minutes.
    EXPECT_EQ(engine->outgoingFor(other)->minutes, 2);
    engine->editFailed(other);
    // The draft is back, but the store's wait still holds, so reply() refuses at once and there is
    // nothing to settle.
    EXPECT_EQ(engine->reply(other), waitInForce);
}

TEST_F(InboxOverHttps, NewRequestFaults) {
    support(R"({"generate":1})");
    engine->openList();
    settle();
    // A product the store does not know: sent again without it.
    fault("request", "product-invalid");
    engine->setDraft(newRequestKey, "Where is my licence?");
    ASSERT_EQ(engine->write(technical, "old-product", "1.0"), accepted);
    settle();
    // One write() covers both attempts: the refusal of the product never shows as a failure.
    EXPECT_EQ(engine->writeState.state, 3);
    const juce::var request = inboxOfStore()["requests"][0];
    EXPECT_FALSE(request.hasProperty("productId"));
    // Without its product the request changes kind as well: written as technical, it arrives as
    // other.
    EXPECT_EQ(request["kind"].toString(), "other");

    fault("request", "closed");
    engine->setDraft(newRequestKey, "Another question");
    ASSERT_EQ(engine->write(billing, "", ""), accepted);
    settle();
    // A closed store is reported for a write, while the list only goes back to state 0. The
    // refusal also blocks further writes.
    EXPECT_EQ(engine->writeState.state, 2);
    EXPECT_EQ(engine->writeState.failure, refusedKind);
    EXPECT_TRUE(engine->writeBlocked());
    EXPECT_TRUE(lines.contains("inbox: write not sent, http 503 SUPPORT_CLOSED"));
}

TEST_F(InboxOverHttps, ASlowAnswerIsLeftWhenCancelled) {
    support(R"({"generate":1})");
    fault("list", "slow", R"("seconds":8)");
    engine->openList();
    // Gives the job time to get under way, so that the cancel meets a request already waiting for
    // the slow answer.
    std::this_thread::sleep_for(200ms);
    const auto cancelled = std::chrono::steady_clock::now();
    engine->cancelAll();
    // The engine counts as idle straight away, though the job behind it may still be running; that
    // is why runningJobs is waited for separately.
    EXPECT_FALSE(engine->busy());
    const auto deadline = cancelled + 5s;
    while (Engine::runningJobs.load() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(Engine::runningJobs.load(), 0);
    // The store holds its answer for 8 seconds. A job gone within 3 has dropped the request and
    // not sat it out.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 3s);
    // Collecting after the cancel must not bring in a late list.
    engine->collect();
    EXPECT_TRUE(engine->summaries.empty());
}

}  // namespace

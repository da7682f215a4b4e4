/*
 * Drives the inbox model without threads or network, delivering answers by hand and moving its
 * clock by hand. `RecordingInbox` replaces the operations an engine would carry out with records
 * of what was asked, so a refused or postponed read shows as an unchanged count. A test first
 * calls something like `openList` or `reply`, then passes the outcome to the matching
 * `listArrived`, `threadArrived` or `replyArrived`. Until that happens the model regards the job
 * as under way, which many checks rely on. Times are in milliseconds, and limits are often tested
 * one millisecond before and exactly at their moment.
 */
#include "app/support/inbox.h"

#include <gtest/gtest.h>

#include "app/support/support_answers.h"
#include "tests/app/support/support_test_support.h"

namespace {

using namespace torva::nexory;
using namespace torva::nexory::inbox;
using support_testing::threadId;

constexpr std::int64_t minute = 60000;
// Far from zero, because the model uses 0 for a moment that is not set, as in `listHeldAt`,
// `sendRetryAt` and the result of `tickDueAt`.
constexpr std::int64_t start = 1900000000000;

// The model alone: what it asks of the engine is recorded, its clock is
// the test's.
class RecordingInbox : public Inbox {
public:
    std::int64_t clock = start;
    // Stands for an agent that issues support tokens. Setting it to false closes reading and
    // writing together, whatever the time stamps say.
    bool agentAccepted = true;
    // Counts reads started, not reads finished. Nothing arrives by itself; the test has to deliver
    // each answer.
    int lists = 0;
    std::vector<juce::String> threads;
    std::vector<std::pair<juce::String, Outgoing>> replies;
    std::vector<supportsend::Draft> writes;
    std::vector<std::pair<juce::String, int>> pictureJobs;
    int cancels = 0;
    // What the next sign-in finds as saved marks. It has to be set before `accountRead`, which
    // takes it into `marks`.
    ReadMarks stored;
    // The full text of each save, in order, so a test can check both the content and that no
    // needless save took place.
    std::vector<juce::String> written;

    std::int64_t now() override { return clock; }
    bool accountCheck(const juce::String&) override { return agentAccepted; }
    void startList() override { ++lists; }
    void startThread(const juce::String& id) override { threads.push_back(id); }
    void startReply(const juce::String& id, const Outgoing& o) override { replies.emplace_back(id, o); }
    void startWrite(supportsend::Draft d) override { writes.push_back(std::move(d)); }
    void startPicture(const juce::String& key, int number, const juce::Image&) override { pictureJobs.emplace_back(key, number); }
    // Both forms, from an image and from a file, go into one list: the model's bookkeeping is the
    // same for them.
    void startPicture(const juce::String& key, int number, const std::string&) override { pictureJobs.emplace_back(key, number); }
    void cancelAll() override { ++cancels; }
    ReadMarks readMarks(const juce::String&) override { return stored; }
    bool writeMarks(const juce::String& text) override {
        written.push_back(text);
        return true;
    }
    // Does nothing, so the model moves on just when a test calls `tick` or delivers an answer.
    void timerCallback() override {}
};

struct Heard : Inbox::Listener {
    std::vector<std::pair<int, juce::String>> events;
    void inboxChanged(int event, const juce::String& key) override { events.emplace_back(event, key); }
    // The event numbers without their keys, in the order told, for tests where the order of the
    // broadcasts matters.
    std::vector<int> kinds() const {
        std::vector<int> k;
        for (const auto& e : events) k.push_back(e.first);
        return k;
    }
};

// A thread counts as unread while `lastReply` is above the number in its mark; `lastAt` decides
// its place in the list.
ThreadSummary summary(int n, int status, std::int64_t lastReply, std::int64_t lastAt = start) {
    ThreadSummary s;
    s.id = threadId(n);
    s.number = 1000 + n;
    s.status = status;
    s.lastReply = lastReply;
    s.lastAt = lastAt;
    return s;
}

// The second value is how many pictures a message may carry, as the store's list states it.
ThreadList listOf(std::vector<ThreadSummary> threads, int images = 3) {
    ThreadList l;
    l.threads = std::move(threads);
    l.images = images;
    return l;
}

Thread threadOf(int n, std::vector<std::pair<std::int64_t, int>> messages) {
    Thread t;
    t.id = threadId(n);
    t.number = 1000 + n;
    // Fixed for each thread built here, so a test that looks at the summary afterwards finds this
    // status, whatever the list said.
    t.status = waitingCustomer;
    for (const auto& [id, from] : messages) {
        Message m;
        m.id = id;
        m.from = from;
        m.at = start + id;
        // The tab and the line break are there to show that an excerpt is put on one line: message
        // 6 becomes "Body of 6".
        m.body = "Body\tof\n" + juce::String(id);
        t.messages.push_back(m);
    }
    return t;
}

// For `wait` the detail is the number of minutes to hold off; the other kinds used here leave it
// at 0.
Outcome failure(int kind, int detail = 0) {
    Outcome o;
    o.kind = kind;
    o.detail = detail;
    return o;
}

class InboxModel : public ::testing::Test {
protected:
    void SetUp() override {
        box.addListener(&heard);
        // Turned off before signing in, so that a test's first list does not mark threads as read
        // by itself. The seeding test turns it on again.
        box.stored.seed = false;
        box.accountRead("ada@example.test", "1.0.64");
        heard.events.clear();
    }

    // A list read answered with these threads.
    void listed(std::vector<ThreadSummary> threads, int images = 3) {
        // Starts a read only if the last list is at least ten seconds old or has failed, so a test
        // that lists a second time moves the clock first.
        box.openList();
        box.listArrived({}, listOf(std::move(threads), images));
    }

    RecordingInbox box;
    Heard heard;
};

TEST_F(InboxModel, AListIsFreshForTenSeconds) {
    box.openList();
    EXPECT_EQ(box.lists, 1);
    EXPECT_EQ(box.listState, 1);
    box.openList();  // in flight
    EXPECT_EQ(box.lists, 1);
    box.listArrived({}, listOf({summary(1, waitingStudio, 3)}));
    EXPECT_EQ(box.listState, 2);
    // At 9999 ms the list is still fresh and nothing is asked; one millisecond later, at 10000, it
    // is read again.
    box.clock += 9999;
    box.openList();
    EXPECT_EQ(box.lists, 1);
    box.clock += 1;
    box.openList();
    EXPECT_EQ(box.lists, 2);
    EXPECT_EQ(box.listState, 2);  // a shown list stays shown while it is read again
    // The old summaries stay usable after the failure: the list is flagged as stale and carries
    // the reason.
    box.listArrived(failure(network), std::nullopt);
    EXPECT_EQ(box.listFailure, network);
    EXPECT_TRUE(box.listStale);
    box.openList();  // after a failure, at once
    EXPECT_EQ(box.lists, 3);
    // An unreadable answer is a server failure.
    box.listArrived(Outcome{}, std::nullopt);
    EXPECT_EQ(box.listFailure, server);
}

TEST_F(InboxModel, ARateLimitWaitsItsMinutesWithoutGrowing) {
    box.openList();
    box.listArrived(failure(inbox::wait, 2), std::nullopt);  // a 429 with Retry-After 90
    EXPECT_EQ(box.listState, 3);
    EXPECT_EQ(box.listMinutes, 2);
    // Three steps of 30 s make 90 s of the two minutes. The remaining 30 s are rounded up, so
    // `listMinutes` shows 1 and not 0. Asking during the wait neither starts a read nor prolongs
    // it.
    for (int i = 0; i < 3; ++i) {
        box.clock += 30000;
        box.openList();
        EXPECT_EQ(box.lists, 1);
        EXPECT_EQ(box.listFailure, inbox::wait);
    }
    EXPECT_EQ(box.listMinutes, 1);
    box.clock += 30000;  // two minutes after the answer
    box.openList();
    EXPECT_EQ(box.lists, 2);

    // A reply answered the same way holds replies for two minutes; lists go on.
    box.listArrived({}, listOf({summary(1, waitingStudio, 3)}));
    const juce::String id = threadId(1);
    box.setDraft(id, "first try");
    EXPECT_EQ(box.reply(id), accepted);
    box.replyArrived(id, failure(inbox::wait, 2), std::nullopt);
    EXPECT_EQ(box.outgoingFor(id)->failure, inbox::wait);
    // Takes the failed text back into the draft. Without this the next `reply` would have no text
    // to send, and the refusal could not be put down to the wait.
    box.editFailed(id);
    EXPECT_EQ(box.reply(id), waitInForce);
    // Just past the ten seconds for which a list is fresh. The read that follows shows that a wait
    // on replies does not hold lists back.
    box.clock += 11000;
    box.openList();
    EXPECT_EQ(box.lists, 3);
    box.clock += 2 * minute;
    EXPECT_EQ(box.reply(id), accepted);
}

TEST_F(InboxModel, AttentionSetsTheBackgroundPeriod) {
    // Marks equal to the last replies make both threads read. With the statuses resolved and
    // closed, nothing is left that asks for attention.
    box.marks.raise(threadId(1), 3);
    box.marks.raise(threadId(2), 4);
    listed({summary(1, resolved, 3), summary(2, closedStatus, 4)});
    EXPECT_FALSE(box.attention);
    box.tick(true);
    EXPECT_EQ(box.lists, 1);
    // The shorter period is over, but it applies only with attention, so the tick must start
    // nothing yet.
    box.clock += Inbox::refreshWithAttention;
    box.tick(true);
    EXPECT_EQ(box.lists, 1);
    box.clock += Inbox::refreshQuietly - Inbox::refreshWithAttention;
    box.tick(false);  // not online
    EXPECT_EQ(box.lists, 1);
    box.tick(true);
    EXPECT_EQ(box.lists, 2);

    // The marks are unchanged and still cover both replies; it is the status waiting for the
    // studio that turns attention on.
    box.listArrived({}, listOf({summary(1, resolved, 3), summary(2, waitingStudio, 4)}));
    EXPECT_TRUE(box.attention);
    box.clock += Inbox::refreshWithAttention - 1;
    box.tick(true);
    EXPECT_EQ(box.lists, 2);
    box.clock += 1;
    box.tick(true);
    EXPECT_EQ(box.lists, 3);
}

// The moment the application's timer rests until is the one the tick
// itself starts the next list read at: never later, never sooner.
TEST_F(InboxModel, TheTickIsDueAtTheMomentItsClockNames) {
    // Asks the model for its due moment, then checks the tick one millisecond before it and at it.
    // A successful call leaves a list read under way, so the caller has to deliver an answer
    // before the next check; until then `tickDueAt` returns 0.
    const auto dueExactly = [this](const char* what) {
        const std::int64_t due = box.tickDueAt(true);
        ASSERT_GT(due, 0) << what;
        const int lists = box.lists;
        // A moment already reached has no "before" to test, so then only the start itself is
        // checked.
        if (due > box.clock) {
            box.clock = due - 1;
            box.tick(true);
            EXPECT_EQ(box.lists, lists) << what << ": not before its moment";
        }
        box.clock = std::max(box.clock, due);
        box.tick(true);
        EXPECT_EQ(box.lists, lists + 1) << what << ": at its moment";
    };
    box.marks.raise(threadId(1), 3);  // its reply read: nothing asks for attention
    EXPECT_EQ(box.tickDueAt(true), box.clock) << "never read: due at once";
    box.tick(true);
    EXPECT_EQ(box.tickDueAt(true), 0) << "a read under way";
    box.listArrived({}, listOf({summary(1, resolved, 3)}));
    EXPECT_EQ(box.tickDueAt(false), 0) << "offline or hidden: nothing on the clock";
    ASSERT_FALSE(box.attention);
    EXPECT_EQ(box.tickDueAt(true), box.clock + Inbox::refreshQuietly);
    dueExactly("a quiet list");

    box.listArrived({}, listOf({summary(1, waitingStudio, 4)}));
    ASSERT_TRUE(box.attention);
    dueExactly("a list waiting for the studio");

    // The thread found closed twenty minutes on: its gate holds the list
    // past the fifteen minutes of attention.
    box.listArrived({}, listOf({summary(1, waitingStudio, 4)}));
    // Attention alone would have made the list due five minutes ago. The closed answer shuts the
    // read gate from now on, so the due moment is counted from the present clock and not from the
    // last list.
    box.clock += 20 * minute;
    Outcome closed;
    closed.closed = true;
    box.openThread(threadId(1));
    box.threadArrived(threadId(1), closed, std::nullopt);
    EXPECT_EQ(box.tickDueAt(true), box.clock + Inbox::closedFor);
    dueExactly("a closed read gate");

    box.listArrived(failure(inbox::wait, 20), std::nullopt);
    // After sixteen minutes the attention period of fifteen has passed, but four of the twenty
    // minutes the store asked for remain. The due moment must take the later of the two.
    box.clock += 16 * minute;
    dueExactly("the store's wait past the period");

    box.listArrived({}, listOf({}));
    box.accountRead({}, "1.0.64");
    EXPECT_EQ(box.tickDueAt(true), 0) << "signed out";
}

TEST_F(InboxModel, TheFirstListSeedsTheMarks) {
    // Default marks ask to be seeded, as for an account that has no saved marks yet. The first
    // list then treats old replies as read, so the user does not start with a list full of unread
    // threads.
    box.marks = {};
    // Thread 1 waits for the customer and therefore stays unread; threads 2 and 3 get marks 5 and
    // 9. Sorted by `lastAt` the order is 2, 3, 1, although they are given as 1, 2, 3.
    listed({summary(1, waitingCustomer, 7, start - 10), summary(2, waitingStudio, 5, start), summary(3, resolved, 9, start - 5)});
    EXPECT_FALSE(box.marks.seed);
    EXPECT_TRUE(box.fresh(threadId(1)));
    EXPECT_FALSE(box.fresh(threadId(2)));
    EXPECT_FALSE(box.fresh(threadId(3)));
    ASSERT_EQ(box.written.size(), 1u);
    // Newest first in the list; the marks were raised from the last to the first.
    EXPECT_EQ(box.summaries[0].id, juce::String(threadId(2)));
    // One save for the whole seeding: the owner line, then the marks with the one raised last in
    // front. Thread 1 has no line because it was not marked.
    EXPECT_EQ(box.written[0], marksOwner("ada@example.test") + "\n" + threadId(2) + ":5\n" + threadId(3) + ":9\n");
    box.clock += 20000;
    listed({summary(1, waitingCustomer, 7)});
    // Seeding happens once. A second list must not mark thread 1 as read, so nothing new is
    // written.
    EXPECT_EQ(box.written.size(), 1u);

    EXPECT_EQ(box.freshThreads().size(), 1u);
    // The last reply is number 7. A mark of 6 leaves the thread unread, a mark of 7 covers it.
    box.marks.raise(threadId(1), 6);
    EXPECT_TRUE(box.fresh(threadId(1)));
    box.marks.raise(threadId(1), 7);
    EXPECT_FALSE(box.fresh(threadId(1)));
    // A thread the list does not hold is never reported as unread.
    EXPECT_FALSE(box.fresh(threadId(9)));
}

TEST_F(InboxModel, OpeningThreads) {
    listed({summary(1, waitingCustomer, 5)});
    const juce::String id = threadId(1);
    // A key that is not a thread id is ignored before any read is started, so the count below is
    // one and not two.
    box.openThread("not-a-thread");
    box.openThread(id);
    EXPECT_EQ(box.threads.size(), 1u);
    EXPECT_EQ(box.loads[id].state, 1);
    box.openThread(id);  // busy
    EXPECT_EQ(box.threads.size(), 1u);
    box.threadArrived(id, {}, threadOf(1, {{2, you}, {5, harbelle}, {6, you}}));
    EXPECT_EQ(box.loads[id].state, 2);
    EXPECT_FALSE(box.loads[id].busy);
    // The summary takes the thread's news.
    const ThreadSummary* s = box.thread(id);
    // The highest studio message is 5, while the customer's own message 6 is the newest. The
    // summary keeps the two apart: `lastReply` governs unread, `lastAt` and the excerpt show the
    // latest message.
    EXPECT_EQ(s->lastReply, 5);
    EXPECT_EQ(s->lastAt, start + 6);
    EXPECT_EQ(s->lastFrom, you);
    EXPECT_EQ(s->excerpt, "Body of 6");
    EXPECT_EQ(s->status, waitingCustomer);

    // A thread is fresh for thirty seconds: at 29999 ms opening it reads nothing, at 30000 ms it
    // is read again.
    box.clock += 29999;
    box.openThread(id);
    EXPECT_EQ(box.threads.size(), 1u);
    box.clock += 1;
    box.openThread(id);
    EXPECT_EQ(box.threads.size(), 2u);
    // A failure keeps the thread shown.
    box.threadArrived(id, failure(network), std::nullopt);
    EXPECT_EQ(box.loads[id].state, 2);
    EXPECT_EQ(box.loads[id].failure, network);
    // A newer answer in the list makes even a fresh thread read again.
    box.openThread(id);
    box.threadArrived(id, {}, threadOf(1, {{5, harbelle}}));
    // Twenty seconds are enough for a new list but within the thread's thirty. Only because the
    // list now names reply 8, while the loaded thread ends at 5, is it read a fourth time.
    box.clock += 20000;
    listed({summary(1, waitingCustomer, 8)});
    box.openThread(id);
    EXPECT_EQ(box.threads.size(), 4u);
}

TEST_F(InboxModel, AThreadThatIsGone) {
    listed({summary(1, waitingCustomer, 5), summary(2, waitingStudio, 4)});
    const juce::String id = threadId(1);
    box.openThread(id);
    heard.events.clear();
    // Not found is final for a thread, unlike a network failure: its summary leaves the list too,
    // and listeners hear of the list before the thread.
    box.threadArrived(id, failure(notFound), std::nullopt);
    EXPECT_EQ(box.loads[id].state, 3);
    EXPECT_EQ(box.loads[id].failure, notFound);
    EXPECT_EQ(box.thread(id), nullptr);
    EXPECT_EQ(box.summaries.size(), 1u);
    EXPECT_EQ(heard.kinds(), (std::vector<int>{listChanged, threadChanged}));
}

TEST_F(InboxModel, ClosedAnswersCloseTheirGateForHalfAnHour) {
    listed({summary(1, waitingCustomer, 5)});
    Outcome closed;
    closed.closed = true;
    box.openThread(threadId(1));
    box.threadArrived(threadId(1), closed, std::nullopt);
    // A closed answer is not shown as a failure of this thread. The load goes back to its initial
    // state and the gate alone keeps it from being read.
    EXPECT_EQ(box.loads[threadId(1)].state, 0);
    EXPECT_TRUE(box.readBlocked());
    EXPECT_FALSE(box.writeBlocked());
    // Replies depend on the read gate, although the write gate for new requests is still open.
    EXPECT_EQ(box.reply(threadId(1)), unavailable);
    // One millisecond before the end the gate is still shut; at exactly `closedFor` it opens
    // without any further call.
    box.clock += Inbox::closedFor - 1;
    EXPECT_TRUE(box.readBlocked());
    box.clock += 1;
    EXPECT_FALSE(box.readBlocked());

    // Closed everywhere shuts the gate for new requests as well, not just the one for reading.
    closed.closedEverywhere = true;
    box.openList();
    box.listArrived(closed, std::nullopt);
    EXPECT_EQ(box.listState, 2);  // summaries are still shown
    EXPECT_TRUE(box.readBlocked());
    EXPECT_TRUE(box.writeBlocked());

    // An agent that issues no support tokens blocks both, whatever the stamps.
    box.clock += Inbox::closedFor;
    box.agentAccepted = false;
    EXPECT_TRUE(box.readBlocked());
    EXPECT_TRUE(box.writeBlocked());
    heard.events.clear();
    box.openList();
    // Only the state of the gates is told. No list event follows, since no read was started.
    EXPECT_EQ(heard.kinds(), std::vector<int>{gatesChanged});
}

TEST_F(InboxModel, Pictures) {
    const juce::String id = threadId(1);
    box.addPicture(id, "C:\\Users\\Public\\shot.png");  // no list yet: no pictures allowed
    // Problem 1 means that the draft has no room for another picture. It applies here because the
    // allowed number is unknown until a list has arrived.
    EXPECT_EQ(box.drafts[id].problem, 1);
    EXPECT_TRUE(box.pictureJobs.empty());
    listed({summary(1, waitingCustomer, 5)}, 2);
    // The name contains a control character, which is removed from the shown name:
    // "firstline.png".
    box.addPicture(id, "C:\\Users\\Public\\first\x01line.png");
    box.addPicture(id, "C:\\Users\\Public\\second.png");
    box.addPicture(id, "C:\\Users\\Public\\third.png");
    // The list allows two pictures, so the third file starts no job and sets problem 1 again.
    ASSERT_EQ(box.pictureJobs.size(), 2u);
    EXPECT_EQ(box.drafts[id].problem, 1);
    const auto pictures = box.pictures(id);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].name, "firstline.png");
    EXPECT_FALSE(pictures[0].prepared);

    box.setDraft(id, "Here is the screen");
    // One picture not yet prepared is enough to hold the reply back; text and pictures stay in the
    // draft.
    EXPECT_EQ(box.reply(id), picturePending);
    auto made = std::make_shared<supportsend::Picture>(supportsend::Picture{"\x89PNG...", true});
    box.pictureReady(id, pictures[0].number, made, juce::Image(juce::Image::ARGB, 4, 4, true));
    // A failed picture leaves the draft and its reason remains as the problem. With it gone,
    // nothing is pending and the reply can be sent.
    box.pictureFailed(id, pictures[1].number, 3);
    EXPECT_EQ(box.drafts[id].problem, 3);
    EXPECT_EQ(box.pictures(id).size(), 1u);
    // The size is that of the prepared bytes: one byte for the escape, three letters and three
    // dots make 7.
    EXPECT_EQ(box.pictures(id)[0].size, 7);
    // A job can finish after its picture has left the draft. The number no longer matches, so the
    // picture must not come back.
    box.pictureReady(id, pictures[1].number, made, {});  // removed meanwhile: nothing
    EXPECT_EQ(box.pictures(id).size(), 1u);

    EXPECT_EQ(box.reply(id), accepted);
    ASSERT_EQ(box.replies.size(), 1u);
    EXPECT_EQ(box.replies[0].second.pictures.size(), 1u);
    // Accepting a reply moves text and pictures out of the draft into the outgoing reply, so they
    // cannot be sent twice.
    EXPECT_TRUE(box.pictures(id).empty());
    EXPECT_EQ(box.draft(id), "");

    // With the read gate closed, no picture is taken.
    box.agentAccepted = false;
    box.addPicture(threadId(2), "C:\\Users\\Public\\x.png");
    EXPECT_EQ(box.drafts[threadId(2)].problem, 1);
    EXPECT_EQ(box.pictureJobs.size(), 2u);
}

TEST_F(InboxModel, Replies) {
    listed({summary(1, waitingCustomer, 5)});
    const juce::String id = threadId(1);
    EXPECT_EQ(box.reply("not-a-thread"), unavailable);
    // Spaces, a tab and a control character: nothing readable remains once these are removed, so
    // it counts as empty.
    box.setDraft(id, " \t\x01 ");
    EXPECT_EQ(box.reply(id), emptyText);
    box.setDraft(id, "Thanks\r\nit works");
    heard.events.clear();
    EXPECT_EQ(box.reply(id), accepted);
    // The draft's pictures are reported before the reply, even though this draft had none.
    EXPECT_EQ(heard.kinds(), (std::vector<int>{picturesChanged, replyChanged}));
    // A reference into the recorder's vector, valid only until the next reply is recorded; it is
    // read before that happens.
    const Outgoing& sent = box.replies.back().second;
    EXPECT_EQ(sent.text, "Thanks\nit works");
    // The key made for the reply has the same form as a thread id.
    EXPECT_TRUE(isThreadId(juce::String(sent.requestKey)));
    EXPECT_TRUE(box.outgoingFor(id)->active);
    // Typing goes on while a reply is being sent. The second send is refused, but the text stays
    // in the draft and is what goes out further down.
    box.setDraft(id, "more");
    EXPECT_EQ(box.reply(id), alreadySending);

    heard.events.clear();
    box.replyArrived(id, {}, threadOf(1, {{5, harbelle}, {6, you}}));
    EXPECT_EQ(box.outgoingFor(id), nullptr);
    EXPECT_EQ(box.loads[id].state, 2);
    EXPECT_EQ(heard.kinds(), (std::vector<int>{listChanged, replyChanged, threadChanged}));

    // A failed reply goes back into the draft, before what was typed since.
    EXPECT_EQ(box.reply(id), accepted);
    Outcome closed;
    closed.closed = true;
    box.replyArrived(id, closed, std::nullopt);
    // For a reply, a closed answer appears as a refusal the user can see, since the text is still
    // waiting; it also shuts the read gate.
    EXPECT_EQ(box.outgoingFor(id)->failure, refusedKind);
    EXPECT_FALSE(box.outgoingFor(id)->active);
    EXPECT_TRUE(box.readBlocked());
    box.setDraft(id, "and this");
    box.editFailed(id);
    EXPECT_EQ(box.draft(id), "more\nand this");
    EXPECT_EQ(box.outgoingFor(id), nullptr);
}

TEST_F(InboxModel, AReplyTakenWithAnUnreadableAnswerCountsAsSent) {
    listed({summary(1, waitingCustomer, 5)});
    const juce::String id = threadId(1);
    box.openThread(id);
    box.threadArrived(id, {}, threadOf(1, {{5, harbelle}}));
    box.setDraft(id, "Thanks");
    ASSERT_EQ(box.reply(id), accepted);
    // Counted here because opening the thread has already recorded one read; what matters is the
    // one added by `replyTaken`.
    const auto reads = box.threads.size();
    box.replyTaken(id);
    EXPECT_EQ(box.outgoingFor(id), nullptr);  // never shown as not sent
    EXPECT_EQ(box.threads.size(), reads + 1);  // read again, although fresh
    EXPECT_TRUE(box.loads[id].busy);
    // A second call finds no outgoing reply and must not start another read.
    box.replyTaken(id);  // nothing outgoing any more
    EXPECT_EQ(box.threads.size(), reads + 1);
}

// A reply that left whole with no readable answer: the thread read again
// says what became of it; never "not sent" while the store may have it.
TEST_F(InboxModel, AReplyWithoutAReadableAnswerIsJudgedByTheThreadReadAgain) {
    const juce::String id = threadId(1);
    const auto withReply = [](juce::String body) {
        Thread t = threadOf(1, {{5, harbelle}, {6, you}});
        t.messages.back().body = std::move(body);
        return t;
    };
    // Each row gives the thread as it is read again, whether the reply then counts as sent, and
    // otherwise the failure shown. A reply is recognised by its text, ignoring spaces around it.
    // If the thread is readable but lacks the text, it was not sent (`network`); if the thread
    // cannot be read either, the result stays open (`maybeSent`).
    const struct {
        const char* name;
        std::optional<Thread> again;  // none: the thread could not be read
        bool sent;
        int failure;
    } cases[] = {
        {"the store has it", withReply("Thanks, it works"), true, none},
        {"the store has it, spaces aside", withReply(" Thanks, it works\n"), true, none},
        {"the thread without it", threadOf(1, {{5, harbelle}}), false, network},
        {"another reply of hers only", withReply("Something else"), false, network},
        {"the thread unreadable too", std::nullopt, false, maybeSent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the model but not the recorder's own lists, which keep growing over the cases.
        // That is why `reads` is taken anew in each one.
        box.reset();
        box.accountRead("ada@example.test", "1.0.64");
        listed({summary(1, waitingCustomer, 5)});
        box.openThread(id);
        box.threadArrived(id, {}, threadOf(1, {{5, harbelle}}));
        box.setDraft(id, "Thanks, it works");
        ASSERT_EQ(box.reply(id), accepted);
        const auto reads = box.threads.size();
        box.replyUnanswered(id);
        EXPECT_EQ(box.threads.size(), reads + 1) << "read again, although fresh";
        ASSERT_NE(box.outgoingFor(id), nullptr);
        // The reply must not be shown as failed yet, or the user could send it again although the
        // store already has it.
        EXPECT_TRUE(box.outgoingFor(id)->active) << "still sending while the thread is read";
        if (c.again)
            box.threadArrived(id, {}, *c.again);
        else
            box.threadArrived(id, failure(server), std::nullopt);
        if (c.sent) {
            EXPECT_EQ(box.outgoingFor(id), nullptr);
            continue;
        }
        ASSERT_NE(box.outgoingFor(id), nullptr) << "the reply stays with the user";
        EXPECT_FALSE(box.outgoingFor(id)->active);
        EXPECT_EQ(box.outgoingFor(id)->failure, c.failure);
        EXPECT_EQ(box.outgoingFor(id)->text, "Thanks, it works");
        // In the unsent cases the text has to be recoverable whole, just as it was typed.
        box.editFailed(id);
        EXPECT_EQ(box.draft(id), "Thanks, it works");
    }
    // A thread read that cannot start now leaves nothing to wait for.
    box.reset();
    box.accountRead("ada@example.test", "1.0.64");
    listed({summary(1, waitingCustomer, 5)});
    box.setDraft(id, "Thanks, it works");
    ASSERT_EQ(box.reply(id), accepted);
    box.openThread(id);  // a read already running, from before the reply
    // The thread is busy, so no new read can start whose answer would settle the reply. It ends at
    // once as `maybeSent` instead of staying in sending.
    box.replyUnanswered(id);
    ASSERT_NE(box.outgoingFor(id), nullptr);
    EXPECT_FALSE(box.outgoingFor(id)->active);
    EXPECT_EQ(box.outgoingFor(id)->failure, maybeSent);
}

TEST_F(InboxModel, EditFailedKeepsThreePictures) {
    listed({summary(1, waitingCustomer, 5)});
    const juce::String id = threadId(1);
    Outgoing failed;
    failed.text = "sent";
    for (int i = 1; i <= 3; ++i) failed.pictures.push_back(Picture{i, "out", 1, {}, true, nullptr});
    box.outgoing[id] = failed;
    // Set directly, without preparation jobs: three pictures in the failed reply and two added to
    // the draft since make five, two more than a message may have.
    box.drafts[id].pictures = {Picture{4, "draft", 1, {}, true, nullptr}, Picture{5, "draft", 1, {}, true, nullptr}};
    box.editFailed(id);
    ASSERT_EQ(box.pictures(id).size(), 3u);
    // The failed reply's pictures go first, so 1, 2 and 3 are kept, and 4 and 5 from the draft are
    // dropped.
    EXPECT_EQ(box.pictures(id)[2].number, 3);
    EXPECT_EQ(box.draft(id), "sent");
}

TEST_F(InboxModel, NewRequests) {
    listed({});
    // Four characters are one too few; five are accepted below.
    box.setDraft(newRequestKey, "1234");
    EXPECT_EQ(box.write(technical, "", ""), tooShort);
    box.setDraft(newRequestKey, "12345");
    EXPECT_EQ(box.write(technical, "", ""), accepted);
    EXPECT_EQ(box.write(technical, "", ""), alreadySending);
    ASSERT_EQ(box.writes.size(), 1u);
    // The kind is changed on sending: a technical request that names no product goes out as
    // "other".
    EXPECT_EQ(box.writes[0].kind, "other");  // technical without a product
    EXPECT_EQ(box.writes[0].message, "12345");
    EXPECT_TRUE(box.writes[0].wantThreads);
    // The key identifies this request to the store. It is kept to compare with the keys of later
    // attempts.
    const std::string firstKey = box.writes[0].requestKey;

    // Sent again unchanged after a network failure: the same key.
    supportsend::Result lost;
    lost.kind = supportsend::failed;
    // The result's text decides what the user sees: no answer at all is a network failure, while
    // the "http 502" below, sent with the same kind, is a server failure.
    lost.text = "no answer, send winhttp 12029";
    box.writeOutcome(lost);
    EXPECT_EQ(box.writeState.state, 2);
    EXPECT_EQ(box.writeState.failure, network);
    // The page hands its text over again before each send: unchanged, the
    // failure and with it the key stay.
    box.setDraft(newRequestKey, "12345");
    EXPECT_EQ(box.writeState.state, 2);
    EXPECT_EQ(box.write(technical, "", ""), accepted);
    // The first attempt may have reached the store, so an unchanged request has to be recognisable
    // as the same one.
    EXPECT_EQ(box.writes[1].requestKey, firstKey);
    lost.text = "http 502 -";
    box.writeOutcome(lost);
    EXPECT_EQ(box.writeState.failure, server);
    // Written straight into the draft, past `setDraft`, so the failure is still in place. The new
    // key thus shows that `write` itself compares the text with what it sent before.
    box.drafts[newRequestKey].text = "12346";  // one character changed
    EXPECT_EQ(box.write(technical, "", ""), accepted);
    EXPECT_NE(box.writes[2].requestKey, firstKey);

    supportsend::Result sent;
    sent.kind = supportsend::sent;
    sent.number = 4102;
    sent.requestId = threadId(9);
    box.clock += 60000;
    box.writeOutcome(sent);
    EXPECT_EQ(box.writeState.state, 3);
    EXPECT_EQ(box.writeState.number, 4102);
    EXPECT_EQ(box.writeState.requestId, juce::String(threadId(9)));
    EXPECT_EQ(box.draft(newRequestKey), "");
    // The stamp is cleared because the store now has a thread the shown list lacks; the next
    // `openList` then reads whatever the age of the list.
    EXPECT_EQ(box.listHeldAt, 0);
    box.openList();  // reads again at once
    EXPECT_EQ(box.lists, 2);
    box.clearWrite();
    EXPECT_EQ(box.writeState.state, 0);
}

TEST_F(InboxModel, TheWriteOutcomeTable) {
    listed({});
    // The seconds of `retryAfter` become minutes, rounded up and kept between 1 and 60: 0 gives 1,
    // 61 gives 2, and 7200, which is 120 minutes, gives 60. A cancelled send changes nothing and
    // leaves state 1.
    const struct {
        int kind;
        int retryAfter;
        int state;
        int failure;
        int minutes;
    } cases[] = {
        {supportsend::rateLimited, 0, 2, inbox::wait, 1},     {supportsend::rateLimited, 61, 2, inbox::wait, 2},
        {supportsend::rateLimited, 7200, 2, inbox::wait, 60}, {supportsend::messageInvalid, 0, 2, messageInvalid, 0},
        {supportsend::picturesRefused, 0, 2, fileInvalid, 0}, {supportsend::signInNeeded, 0, 2, signIn, 0},
        {supportsend::diagnosticRefused, 0, 2, refusedKind, 0}, {supportsend::refused, 0, 2, refusedKind, 0},
        {supportsend::cancelled, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case starts as a request being sent with no wait in force, so nothing left by the
        // case before can pass for a result.
        box.writeState = {};
        box.writeState.state = 1;
        box.sendRetryAt = 0;
        supportsend::Result r;
        r.kind = c.kind;
        r.retryAfter = c.retryAfter;
        box.writeOutcome(r);
        EXPECT_EQ(box.writeState.state, c.state);
        EXPECT_EQ(box.writeState.failure, c.failure);
        EXPECT_EQ(box.writeState.minutes, c.minutes);
        EXPECT_EQ(box.sendRetryAt, c.failure == inbox::wait ? box.clock + c.minutes * minute : 0);
    }
    supportsend::Result closed;
    closed.kind = supportsend::closed;
    // For new requests a closed answer shuts the write gate alone; threads can still be read.
    box.writeOutcome(closed);
    EXPECT_EQ(box.writeState.failure, refusedKind);
    EXPECT_TRUE(box.writeBlocked());
    EXPECT_FALSE(box.readBlocked());
    // Typing again clears a refusal but not a wait.
    box.setDraft(newRequestKey, "again");
    EXPECT_EQ(box.writeState.state, 0);
    box.writeState.state = 2;
    box.writeState.failure = inbox::wait;
    // New text can cure a refusal but not a rate limit, so the wait and its message stay until the
    // time is over.
    box.setDraft(newRequestKey, "again and again");
    EXPECT_EQ(box.writeState.state, 2);
}

TEST_F(InboxModel, AccountChangesReset) {
    listed({summary(1, waitingCustomer, 5)});
    box.setDraft(threadId(1), "half written");
    heard.events.clear();
    // Reading the same account again must not reset anything; otherwise the half-written draft
    // would be lost.
    box.accountRead("ada@example.test", "1.0.64");
    EXPECT_TRUE(heard.events.empty());
    box.stored = {};
    // Default marks would ask to be seeded, so this is turned off: these stand for marks the
    // second account saved earlier.
    box.stored.seed = false;
    box.stored.raise(threadId(4), 2);
    box.accountRead("bob@example.test", "1.0.65");
    // The reset is told first, as gates, list and write; the last gates event follows once the new
    // account has been taken in.
    EXPECT_EQ(heard.kinds(), (std::vector<int>{gatesChanged, listChanged, writeChanged, gatesChanged}));
    EXPECT_EQ(box.cancels, 2);  // the sign-in of the fixture, then this change
    EXPECT_TRUE(box.summaries.empty());
    EXPECT_EQ(box.draft(threadId(1)), "");
    EXPECT_EQ(box.accountKey, "bob@example.test");
    // The marks come from the new account's own store, so nothing the first account read carries
    // over.
    EXPECT_EQ(box.marks.numberOf(threadId(4)), 2);
    EXPECT_TRUE(box.attention);
    EXPECT_EQ(box.listState, 0);

    // Signed out: nothing is read, nothing written.
    box.accountRead("", "1.0.65");
    // With no account key this starts no read, and `saveMarks` writes nothing, since there is no
    // owner to write the marks for.
    box.openList();
    box.saveMarks();
    EXPECT_EQ(box.lists, 1);
    EXPECT_TRUE(box.written.empty());
    EXPECT_EQ(box.reply(threadId(1)), unavailable);
    EXPECT_EQ(box.write(0, "", ""), unavailable);
}

TEST_F(InboxModel, AListenerRemovedDuringABroadcastIsNotCalled) {
    struct Remover : Inbox::Listener {
        Inbox* box = nullptr;
        Inbox::Listener* other = nullptr;
        // Runs in the middle of `tell` and takes out a listener whose turn is still to come.
        void inboxChanged(int, const juce::String&) override { box->removeListener(other); }
    } remover;
    Heard late;
    remover.box = &box;
    remover.other = &late;
    box.removeListener(&heard);
    // Added before `late`, so it is called first; the other way round `late` would already have
    // heard the event.
    box.addListener(&remover);
    box.addListener(&late);
    box.tell(listChanged);
    EXPECT_TRUE(late.events.empty());
}

TEST(ThreadTitles, FallBackInOrder) {
    ThreadSummary s;
    s.kind = billing;
    s.firstLine = "  First line  ";
    // The spaces show that the chosen line is returned trimmed.
    s.subject = "Subject";
    s.title = "Title";
    EXPECT_EQ(titleOf(s), "First line");
    s.firstLine = "";
    EXPECT_EQ(titleOf(s), "Subject");
    s.subject = "   ";
    EXPECT_EQ(titleOf(s), "Title");
    s.title = "";
    // A subject of spaces is passed over while a title exists. With the title empty too, it is
    // returned as it stands, untrimmed, before the label of the kind is considered.
    EXPECT_EQ(titleOf(s), "   ");
    s.subject = "";
    // With no text left, the kind supplies the title: `billing` has a French label.
    EXPECT_EQ(titleOf(s), "Mon compte");
}

}  // namespace

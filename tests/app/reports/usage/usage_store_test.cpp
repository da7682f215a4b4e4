// The usage store on a machine: capped reads, the journal's owner and
// canonical checks, recovery, the purge with its unfinished-purge marker
// and pause, and the queue's and days' files.
#include "tests/app/reports/usage/usage_test_support.h"

namespace usage_testing {
namespace {

// Puts files in chosen states on a temporary machine and checks what the store reads, refuses,
// writes and deletes. Two outcomes run through the loading tests: a missing file is an empty store
// and succeeds, while an unreadable one fails so that its counts are held and not replaced.
// Changes pass through a journal with an owner, which is applied to the days, queue and position
// files and then deleted. Loading, saving, recovering and erasing are called with the state mutex
// held by the test. The last tests cover the queue's parsing and limits without touching a file.
class UsageStore : public UsageMachine {
protected:
    void SetUp() override { sender = makeSender(); }
    std::shared_ptr<Sender> sender;
};

TEST_F(UsageStore, ReadsAreCappedAndAnEmptyFileIsUnreadable) {
    std::lock_guard lock(sender->stateMutex());
    Pending pending;
    EXPECT_TRUE(sender->loadDays(pending));  // nothing stored yet
    EXPECT_TRUE(pending.days.empty());
    EXPECT_FALSE(pending.position);

    // An empty file is not the same as a missing one: the load fails where the missing file above
    // succeeded.
    write(dataPath("usage-days.json"), "");
    EXPECT_FALSE(sender->loadDays(pending));
    EXPECT_TRUE(log->has("usage: usage-days.json unreadable, counts held"));

    // Another format number is not an error: the load succeeds, but the day in the file is not
    // taken.
    write(dataPath("usage-days.json"), R"({"v":2,"days":{"2026-03-01":{"launches":1}}})");
    EXPECT_TRUE(sender->loadDays(pending));
    EXPECT_TRUE(pending.days.empty());

    write(dataPath("usage-agentlog.json"), std::string(65536, ' '));
    EXPECT_FALSE(sender->loadDays(pending));
    EXPECT_TRUE(log->has("usage: usage-agentlog.json unreadable, counts held"));
    // A negative second makes the whole position invalid, and the load fails with it.
    write(dataPath("usage-agentlog.json"), R"({"v":1,"second":-1,"count":0})");
    EXPECT_FALSE(sender->loadDays(pending));
    // 30 February is no date, so only the acknowledgement is emptied. The position itself, second
    // 5, is kept.
    write(dataPath("usage-agentlog.json"), R"({"v":1,"second":5,"count":7,"agentAck":"2026-02-30"})");
    ASSERT_TRUE(sender->loadDays(pending));
    ASSERT_TRUE(pending.position);
    EXPECT_EQ(pending.position->second, 5);
    EXPECT_EQ(pending.position->agentAck, "");

    // One byte more than 4 × 1024 × 1024 = 4194304.
    write(dataPath("usage-queue.json"), std::string(4194305, ' '));
    EXPECT_FALSE(sender->loadDays(pending));
}

TEST_F(UsageStore, AJournalIsAppliedOnlyForItsOwnerAndInItsCanonicalForm) {
    Pending journal;
    // One day among the fresh counts and another in the queue, so the end of the test can tell
    // that both parts were applied.
    journal.days["2026-03-18"].launches = 2;
    journal.queue.days["2026-03-17"].launches = 1;
    const std::string account = "assist " + ada();
    std::lock_guard lock(sender->stateMutex());
    ASSERT_TRUE(sender->savePending("anonymous", journal));

    Pending loaded;
    // The journal belongs to "anonymous". Loading it for the account is refused, and it stays on
    // disk for its owner instead of being deleted.
    EXPECT_FALSE(sender->loadPending(account, loaded));
    EXPECT_FALSE(sender->recoverPending(account));
    EXPECT_TRUE(log->has("usage: recovery pending, batch and agent acknowledgement held"));
    EXPECT_TRUE(exists(dataPath("usage-pending.json")));

    // Its queue text with one more blank than its rewriting: refused.
    std::string text = read(dataPath("usage-pending.json"));
    const std::string queueText = journal.queue.text();
    // The journal holds the queue as text inside a JSON string, so the search needs the escaped
    // form, quotes included.
    const std::string escaped = juce::JSON::toString(juce::var(juce::String(queueText))).toStdString();
    const std::size_t at = text.find(escaped);
    ASSERT_NE(at, std::string::npos) << text;
    std::string spaced = queueText;
    // The blank after the first colon leaves the JSON value unchanged, so only the comparison with
    // the rewritten text can refuse it.
    spaced.insert(spaced.find(':') + 1, " ");
    write(dataPath("usage-pending.json"),
          text.substr(0, at) + juce::JSON::toString(juce::var(juce::String(spaced))).toStdString() + text.substr(at + escaped.size()));
    EXPECT_FALSE(sender->loadPending("anonymous", loaded));

    // The right owner and form: applied, and the agent position left alone.
    write(dataPath("usage-agentlog.json"), R"({"v":1,"second":5,"count":7})");
    // Saving again replaces the altered journal with a canonical one.
    ASSERT_TRUE(sender->savePending("anonymous", journal));
    EXPECT_TRUE(sender->recoverPending("anonymous"));
    EXPECT_FALSE(exists(dataPath("usage-pending.json")));
    // The journal carried no position, so this file must come through byte for byte.
    EXPECT_EQ(read(dataPath("usage-agentlog.json")), R"({"v":1,"second":5,"count":7})");
    Pending stored;
    ASSERT_TRUE(sender->loadDays(stored));
    EXPECT_EQ(stored.days.at("2026-03-18").launches, 2);
    EXPECT_EQ(stored.queue.days.at("2026-03-17").launches, 1);
}

TEST_F(UsageStore, AJournalWithABadPositionIsRefused) {
    std::lock_guard lock(sender->stateMutex());
    // Everything but the negative second is in order, as the next journal shows: it is the same
    // without a position, and it loads. A position may be absent but not invalid.
    write(dataPath("usage-pending.json"),
          R"({"v": 1, "owner": "anonymous", "days": {}, "queue": "{\"v\": 1, \"days\": {}}", "position": {"v": 1, "second": -3, "count": 0}})");
    Pending loaded;
    EXPECT_FALSE(sender->loadPending("anonymous", loaded));
    write(dataPath("usage-pending.json"), R"({"v": 1, "owner": "anonymous", "days": {}, "queue": "{\"v\": 1, \"days\": {}}"})");
    EXPECT_TRUE(sender->loadPending("anonymous", loaded));
}

TEST_F(UsageStore, APurgeThatCannotDeleteLeavesItsMarkerUntilAWholePurge) {
    write(dataPath("usage-queue.json"), R"({"v":1,"days":{}})");
    // Writing below the file's name makes a folder of it, which the purge cannot delete as a file.
    write(dataPath("usage-days.json") + "\\held", "a folder where the file should be");
    std::unique_lock lock(sender->stateMutex());
    // The 0 stands for no pause. The last argument says whether every identifier goes as well;
    // with false, a purge never counts as whole.
    EXPECT_FALSE(sender->erase("the client said no", 0, true, false));
    EXPECT_TRUE(log->has("usage: usage-days.json NOT erased"));
    EXPECT_FALSE(log->hasPart("the counters and the queue erased"));
    EXPECT_TRUE(exists(privacyPath("purge-pending")));
    // One failed deletion does not stop the others: the queue file is gone although the days
    // remained.
    EXPECT_FALSE(exists(dataPath("usage-queue.json")));
    EXPECT_TRUE(sender->purgePending());
    lock.unlock();

    // The marker is read again at the next start.
    sender.reset();
    sender = makeSender();
    lock.lock();
    EXPECT_TRUE(sender->purgePending());
    // With the obstacle gone, only the kept identifier still stands between the next call and a
    // whole purge.
    std::filesystem::remove_all(machine.host(dataPath("usage-days.json")));
    EXPECT_FALSE(sender->erase("", 0, true, false));  // one identifier kept: still pending
    EXPECT_TRUE(exists(privacyPath("purge-pending")));
    // Only a purge that deletes everything, identifiers included, removes the marker.
    EXPECT_TRUE(sender->erase("", 0, true, true));
    EXPECT_FALSE(exists(privacyPath("purge-pending")));
    EXPECT_FALSE(sender->purgePending());
}

TEST_F(UsageStore, APurgeWithAPauseEndLeavesOnlyThePause) {
    // Counts in memory, a days file and two identifiers, so each kind of thing the purge has to
    // clear is present.
    sender->days().launch(march20noon);
    write(dataPath("usage-days.json"), R"({"v":1,"days":{}})");
    write(dataPath("usage-id-anonymous"), "x");
    write(dataPath("usage-id"), "y");
    std::lock_guard lock(sender->stateMutex());
    EXPECT_TRUE(sender->erase("the site switched the statistics off (410), nothing collected for a day", march20noon + day, true, true));
    // The queue file is written anew with no days, because the pause is stored in it and must
    // survive a restart.
    EXPECT_EQ(read(dataPath("usage-queue.json")), R"({"v": 1, "days": {}, "pausedUntil": )" + std::to_string(march20noon + day) + "}");
    EXPECT_FALSE(exists(dataPath("usage-days.json")));
    EXPECT_FALSE(exists(dataPath("usage-id-anonymous")));
    EXPECT_FALSE(exists(dataPath("usage-id")));
    EXPECT_EQ(sender->pausedUntil(), march20noon + day);
    EXPECT_TRUE(sender->days().empty());
    EXPECT_TRUE(log->has("usage: the site switched the statistics off (410), nothing collected for a day, the counters and the queue erased"));
}

TEST_F(UsageStore, EmptyQueuesAndDaysDeleteTheirFiles) {
    std::lock_guard lock(sender->stateMutex());
    SendQueue queue;
    queue.days["2026-03-01"].launches = 1;
    ASSERT_TRUE(sender->saveQueue(queue));
    ASSERT_TRUE(exists(dataPath("usage-queue.json")));
    // An empty queue is saved by deleting its file, and that counts as success. The days follow
    // the same rule below.
    EXPECT_TRUE(sender->saveQueue(SendQueue{}));
    EXPECT_FALSE(exists(dataPath("usage-queue.json")));
    ASSERT_TRUE(sender->saveDays(queue.days));
    EXPECT_TRUE(sender->saveDays({}));
    EXPECT_FALSE(exists(dataPath("usage-days.json")));

    // A folder in the file's place is never written over.
    write(dataPath("usage-days.json") + "\\x", "");
    // The save reports failure and logs it, leaving the folder as it was.
    EXPECT_FALSE(sender->saveDays(queue.days));
    EXPECT_TRUE(log->has("usage: usage-days.json not written"));
}

TEST_F(UsageStore, AQueuedBatchNeedsAUsageIdOfTheOneRule) {
    const std::string days = R"("days":{"2026-03-18":{"launches":1}})";
    // The first identifier is in capitals. The second has a "c" at the head of its fourth group,
    // where a version 4 UUID allows only 8, 9, a or b.
    for (const char* id : {"0B7E8A2C-5D1F-4A3B-9C2D-1E2F3A4B5C6D", "0b7e8a2c-5d1f-4a3b-cc2d-1e2f3a4b5c6d"}) {
        const SendQueue q = parseQueue(R"({"v":1,)" + days + R"(,"batch":{"id":")" + id + R"(","at":5,"days":["2026-03-18"]}})");
        EXPECT_TRUE(q.batchId.empty()) << id;
        // Only the batch is dropped; the counts it pointed to stay in the queue and can go out in
        // a new one.
        EXPECT_EQ(q.days.size(), 1u);
    }
    const SendQueue q = parseQueue(R"({"v":1,)" + days +
                                   R"(,"batch":{"id":"0b7e8a2c-5d1f-4a3b-9c2d-1e2f3a4b5c6d","at":5,"days":["2026-03-18","nope"]},"pausedUntil":-4})");
    EXPECT_EQ(q.batchId, "0b7e8a2c-5d1f-4a3b-9c2d-1e2f3a4b5c6d");
    // "nope" is no day and is left out without costing the batch its valid day. The negative pause
    // below reads as none.
    EXPECT_EQ(q.batchDays, std::vector<std::string>{"2026-03-18"});
    EXPECT_EQ(q.pausedUntil, 0);
    // Writing and reading again gives the same text, which the journal's canonical check depends
    // on.
    EXPECT_EQ(parseQueue(q.text()).text(), q.text());
}

// Times past 64 bits in the stored queue and position read as no time.
TEST_F(UsageStore, NumbersPastSixtyFourBitsAreNoTimes) {
    const std::string days = R"("days":{"2026-03-18":{"launches":1}})";
    // The largest signed 64-bit number is about 9.22e18, so 9.3e18 is just past it. Converting
    // such a double to an integer is undefined in C++, so the range has to be checked first.
    for (const char* at : {"1e300", "-1e300", "9.3e18"}) {
        const SendQueue q = parseQueue(R"({"v":1,)" + days +
                                       R"(,"batch":{"id":"0b7e8a2c-5d1f-4a3b-9c2d-1e2f3a4b5c6d","at":)" + at +
                                       R"(,"days":["2026-03-18"]},"pausedUntil":)" + at + "}");
        EXPECT_EQ(q.batchAt, 0) << at;
        EXPECT_EQ(q.pausedUntil, 0) << at;
        // The queue reads such a time as 0 and goes on, while a position with one is refused as a
        // whole.
        EXPECT_FALSE(parsePosition(std::string(R"({"v":1,"second":)") + at + R"(,"count":2})").valid) << at;
    }
    // A fraction within range is cut off, not refused: 5.5 gives 5.
    EXPECT_EQ(parseQueue(R"({"v":1,)" + days +
                         R"(,"batch":{"id":"0b7e8a2c-5d1f-4a3b-9c2d-1e2f3a4b5c6d","at":5.5,"days":[]}})")
                  .batchAt,
              5);
}

TEST_F(UsageStore, PruningKeepsTheQueueWithinItsLimits) {
    SendQueue queue;
    // 33 days, from 2026-03-20 back to 2026-02-16, each with one launch.
    for (int i = 0; i <= 32; ++i) queue.days[::usage::formatDay(march20noon - i * day)].launches = 1;
    queue.days["2026-03-10"] = Day{};  // empty
    queue.batchId = "0b7e8a2c-5d1f-4a3b-9c2d-1e2f3a4b5c6d";
    queue.batchAt = march20noon - 10;
    // The batch names a single day, 31 days back, which the pruning removes for its age.
    queue.batchDays = {::usage::formatDay(march20noon - 31 * day)};
    queue.prune(march20noon);
    EXPECT_EQ(queue.days.count("2026-03-20"), 0u);  // today
    EXPECT_EQ(queue.days.count("2026-03-10"), 0u);
    EXPECT_EQ(queue.days.count(::usage::formatDay(march20noon - 31 * day)), 0u);  // too old
    // 33 less the current day, the emptied 10 March and the two days that are 31 and 32 days back.
    EXPECT_EQ(queue.days.size(), 29u);
    EXPECT_TRUE(queue.batchId.empty());  // its day left the queue

    queue.batchId = "0b7e8a2c-5d1f-4a3b-9c2d-1e2f3a4b5c6d";
    // This day is still in the queue, so only the age of the batch, exactly 86400 seconds, can
    // clear it now.
    queue.batchDays = {"2026-03-19"};
    queue.batchAt = march20noon - 86400;
    queue.prune(march20noon);
    EXPECT_TRUE(queue.batchId.empty());  // a day old
}

TEST(UsagePrivacyFolder, WithoutALocalDataFolderItIsTheDataFoldersSibling) {
    testing_support::TempMachine machine;
    SenderSetup setup;
    setup.dataFolder = dataFolder;
    // Only the data folder is set, so the privacy folder is derived from it: the same path with
    // ".privacy" added, which puts it beside the data folder and not inside it.
    const auto sender = Sender::make(setup);
    EXPECT_EQ(sender->privacyFolder(), "C:\\Users\\ada\\AppData\\Roaming\\Harbelle Nexory.privacy");
}

}  // namespace
}  // namespace usage_testing

/*
 * Drives the agent's offline-event counter through dispatchRequest and through direct query calls,
 * on a clock the tests move by hand. An event enters by noteOffline and waits in a queue until a
 * fold adds it to the day counts of the users who are counting. A read answers with today's date
 * and one line per counted day, and also starts the counting for a new user; a clear ends it.
 * After a restart the stored counts are still there, but a user must read again before new events
 * are added. Clears, the end of the counter and the flush thread write the counts file.
 */
#include "agent/usage/usage_counter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "agent/base/agent_files.h"
#include "agent/log/agent_log_line.h"
#include "agent/service/request_dispatcher.h"
#include "agent/usage/usage_query.h"
#include "common/names/names.h"
#include "support/install_folders.h"
#include "tests/agent/agent_test_support.h"
#include "common/usage/usage_counts.h"
#include "platform/files/files.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;
using namespace agent_testing;
namespace counting = torva::nexory::usage;
using ::testing::HasSubstr;

constexpr std::int64_t day = 86400;
// One hour past midnight UTC, so adding 60 or 120 seconds stays on 2024-03-05, while adding or
// taking whole days moves the date by exactly that many.
constexpr std::int64_t today = 1709596800 + 3600;  // 2024-03-05T01:00:00Z
const std::string alice = "S-1-5-21-1-2-3-1001";
const std::string bob = "S-1-5-21-1-2-3-1002";

// The fixture makes no counter itself: a test either puts one in context.usage and goes through
// ask, or keeps one locally and calls query on it.
class UsageTest : public testing_support::MachineTest {
protected:
    UsageTest() { context.service = std::make_shared<AgentService>(); }

    // The clock and error callbacks capture the fixture, so a counter must not outlive it. With
    // flushThread false the tests need no waiting, because a query already counts the events
    // queued before it.
    std::shared_ptr<counting::Counter> makeCounter(bool flushThread = false) {
        return std::make_shared<counting::Counter>(
            usageCountsPath(), [this] { return now.load(); }, flushThread,
            [this](const std::string& word) { errors.push_back(word); }, std::chrono::milliseconds(2));
    }
    // The defaults describe the normal caller, the installed program in the nexory role, so a test
    // names a role only when it wants a refusal.
    Reply ask(std::string_view command, const std::string& user, PeerRole role = PeerRole::nexory) {
        const auto payload = bytesOf(command);
        return dispatchRequest(context, MessageType::usageQuery, payload, role,
                               peerOf(testing_support::installFolder + "\\TorvaNexory.exe", user));
    }
    // value() throws when the file cannot be read, so a missing file fails the test instead of
    // passing as empty text. The read limit is 1 << 22 bytes, which is 4 MiB.
    std::string countsFile() { return platform::readTextFile(usageCountsPath(), 1 << 22).value(); }

    // Atomic because the flush thread reads the clock while a test moves it. It and errors stand
    // before context because members are destroyed in reverse order: a counter held by context
    // still uses both callbacks for its last write.
    std::atomic<std::int64_t> now{today};
    // Has no lock, so the tests that look at it leave the flush thread off.
    std::vector<std::string> errors;
    DispatchContext context;
};

TEST_F(UsageTest, ReadCountAndClearThroughTheRequest) {
    context.usage = makeCounter();
    // Not counting yet: the event is not queued.
    context.usage->noteOffline(today);
    // The dash acknowledges no day. This first read turns counting on for alice, and the reply
    // holds just the date line because the event above came too early.
    Reply first = ask("usage/1 read -", alice);
    EXPECT_EQ(first.status, ReplyStatus::ok);
    EXPECT_EQ(first.code, "USAGE_V1");
    EXPECT_TRUE(first.affirmative);
    EXPECT_EQ(first.agentVersion, names::version);
    EXPECT_EQ(textOf(first.payload), "usage/1 2024-03-05\n");

    // From here both users count, and each event is added to both: one for the day before and two
    // for today.
    ask("usage/1 read -", bob);
    context.usage->noteOffline(today - day);
    context.usage->noteOffline(today);
    context.usage->noteOffline(today);
    EXPECT_EQ(textOf(ask("usage/1 read -", alice).payload), "usage/1 2024-03-05\no 2024-03-04 1\no 2024-03-05 2\n");
    // Acknowledged days are dropped.
    EXPECT_EQ(textOf(ask("usage/1 read 2024-03-04", alice).payload), "usage/1 2024-03-05\no 2024-03-05 2\n");
    // An acknowledgement belongs to the user who sent it, so bob still has the day that alice has
    // just dropped.
    EXPECT_EQ(textOf(ask("usage/1 read -", bob).payload), "usage/1 2024-03-05\no 2024-03-04 1\no 2024-03-05 2\n");

    const Reply cleared = ask("usage/1 clear", alice);
    EXPECT_EQ(cleared.status, ReplyStatus::ok);
    EXPECT_EQ(cleared.code, "USAGE_V1");
    EXPECT_FALSE(cleared.affirmative);
    EXPECT_TRUE(cleared.payload.empty());
    // The clear wrote the file at once: only bob is left.
    EXPECT_EQ(countsFile(), "usage/1 file\na " + bob + "\no 2024-03-04 1\no 2024-03-05 2\n");
    // alice no longer counts after her clear, so this event is lost to her, and the read below
    // starts her again from nothing.
    context.usage->noteOffline(today);
    EXPECT_EQ(textOf(ask("usage/1 read -", alice).payload), "usage/1 2024-03-05\n");

    // The last user cleared removes the file and its temporary.
    ask("usage/1 clear", alice);
    // The read above made alice a counting user again, so both clears are needed before no user is
    // left.
    ask("usage/1 clear", bob);
    EXPECT_FALSE(platform::fileExists(usageCountsPath()));
    EXPECT_FALSE(platform::fileExists(usageCountsPath() + ".new"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(UsageTest, RefusedRequests) {
    context.usage = makeCounter();
    struct Case {
        std::string command;
        std::string user;
        PeerRole role;
        ReplyStatus status;
        std::string code;
    };
    // The first two cases show that the role is checked before the text: garbage from the host
    // role is denied, not reported as a protocol error. The next ones vary the grammar: a missing
    // argument, trailing spaces, wrong date separators and 30 February. The last two have valid
    // text but an unusable user: one holds a space, the other is 185 characters long.
    const Case cases[] = {
        {"usage/1 read -", alice, PeerRole::host, ReplyStatus::denied, "NEXORY_NOT_RECOGNISED"},
        {"garbage", alice, PeerRole::host, ReplyStatus::denied, "NEXORY_NOT_RECOGNISED"},
        {"usage/1 read", alice, PeerRole::nexory, ReplyStatus::protocolError, ""},
        {"usage/1 read ", alice, PeerRole::nexory, ReplyStatus::protocolError, ""},
        {"usage/1 clear ", alice, PeerRole::nexory, ReplyStatus::protocolError, ""},
        {"usage/1 read 2024/03/05", alice, PeerRole::nexory, ReplyStatus::protocolError, ""},
        {"usage/1 read 2024-02-30", alice, PeerRole::nexory, ReplyStatus::protocolError, ""},
        {"usage/1 read -" + std::string(51, ' '), alice, PeerRole::nexory, ReplyStatus::protocolError, ""},
        {"usage/1 read -", "S-1-5 21", PeerRole::nexory, ReplyStatus::denied, ""},
        {"usage/1 read -", std::string(185, 'a'), PeerRole::nexory, ReplyStatus::denied, ""},
    };
    for (const Case& c : cases) {
        const Reply reply = ask(c.command, c.user, c.role);
        EXPECT_EQ(reply.status, c.status) << c.command;
        EXPECT_EQ(reply.code, c.code) << c.command;
        // Refusals carry the agent's version too, so a caller can read it whatever the status.
        EXPECT_EQ(reply.agentVersion, names::version);
    }
    // 184 characters is the longest user accepted; the table above refuses 185.
    EXPECT_EQ(ask("usage/1 read -", std::string(184, 'a')).status, ReplyStatus::ok);
    EXPECT_EQ(ask("usage/1 read -", "").status, ReplyStatus::ok);  // the empty key is a key
    // Without a counter a well-formed read gives internalError instead of a crash or an empty
    // answer.
    context.usage.reset();
    EXPECT_EQ(ask("usage/1 read -", alice).status, ReplyStatus::internalError);
}

TEST_F(UsageTest, CountsSurviveARestartAndCountingStartsAtTheFirstRead) {
    {
        auto counter = makeCounter();
        ASSERT_TRUE(counter->query({false, {}}, alice));
        counter->noteOffline(today);
        // Noted after today's event although it is the older day; the file and the reply list days
        // in date order, not in order of arrival.
        counter->noteOffline(today - 2 * day);
    }  // the last write happens as the counter goes
    EXPECT_EQ(countsFile(), "usage/1 file\na " + alice + "\no 2024-03-03 1\no 2024-03-05 1\n");

    context.usage = makeCounter();
    // The stored counts are loaded, but this event is not added, so today still shows 1 in the
    // next reply. The event after that read brings it to 2.
    context.usage->noteOffline(today);  // nobody counts after a start
    EXPECT_EQ(textOf(ask("usage/1 read -", alice).payload), "usage/1 2024-03-05\no 2024-03-03 1\no 2024-03-05 1\n");
    context.usage->noteOffline(today);
    EXPECT_EQ(textOf(ask("usage/1 read -", alice).payload), "usage/1 2024-03-05\no 2024-03-03 1\no 2024-03-05 2\n");
}

TEST_F(UsageTest, ADamagedCountsFileIsDroppedWithALogLine) {
    ASSERT_EQ(platform::createFolders(agentDataFolder()), platform::winerr::success);
    ASSERT_EQ(platform::writeFileReplacing(usageCountsPath(), "usage/2 file\na x\no 2024-03-05 9\n"),
              platform::winerr::success);
    // Starts before the counter is made, so a line logged while the file is being loaded is caught
    // as well.
    LogCapture capture;
    // The agent's own counter, whose errors go to the agent log.
    context.usage = counting::makeUsageCounter();
    ASSERT_TRUE(context.usage);
    // Asks as the user named in the damaged file: none of its 9 events may come back. This counter
    // does not use the test clock, so the date is unknown here and the reply is searched for a day
    // line instead of compared whole.
    EXPECT_EQ(textOf(ask("usage/1 read -", "x").payload).find("o "), std::string::npos);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr(" usage role=agent status=storageError authorized=0 USAGE_COUNTS_DROPPED"));
    EXPECT_TRUE(isAgentLogLine(lines[0]));
    // The next write replaces it.
    ASSERT_TRUE(counting::flushWithin(context.usage, 5000));
    EXPECT_THAT(countsFile(), ::testing::StartsWith("usage/1 file\na x\n"));
}

TEST_F(UsageTest, OldDaysAgeOutAndTheQueueIsBounded) {
    auto counter = makeCounter();
    ASSERT_TRUE(counter->query({false, {}}, alice));
    counter->noteOffline(today - 31 * day);  // too old: dropped at the fold
    counter->noteOffline(today - 30 * day);
    // The queue holds 4096 events between folds. The two old events above take two places, so 4094
    // of these 5000 fit and the rest are dropped. The 31-day-old event still used a place, because
    // age is judged at the fold and not when the event is noted.
    for (int i = 0; i < 5000; ++i) counter->noteOffline(today);
    EXPECT_EQ(*counter->query({false, {}}, alice), "usage/1 2024-03-05\no 2024-02-04 1\no 2024-03-05 4094\n");
    now += day;  // 2024-02-04 is now 31 days old
    EXPECT_EQ(*counter->query({false, {}}, alice), "usage/1 2024-03-06\no 2024-03-05 4094\n");
}

TEST_F(UsageTest, AFailedClearKeepsTheUserPendingUntilAWriteSucceeds) {
    auto counter = makeCounter();
    ASSERT_TRUE(counter->query({false, {}}, alice));
    // bob keeps counting so that clearing alice leaves something to write; with no user left the
    // file would be removed instead.
    ASSERT_TRUE(counter->query({false, {}}, bob));
    // A folder in the way of the temporary file makes every write fail.
    ASSERT_EQ(platform::createFolders(usageCountsPath() + ".new"), platform::winerr::success);
    EXPECT_FALSE(counter->query({true, {}}, alice));
    // The clear has not reached the disk, so a read by alice tries the write again first and fails
    // with it. Answering her earlier would let old counts return from the file after a restart.
    EXPECT_FALSE(counter->query({false, {}}, alice));
    EXPECT_THAT(errors, ::testing::Contains("USAGE_COUNTS_NOT_WRITTEN"));
    ASSERT_EQ(platform::removeFolder(usageCountsPath() + ".new"), platform::winerr::success);
    EXPECT_EQ(*counter->query({false, {}}, alice), "usage/1 2024-03-05\n");
    // The retried write came first, before alice counts again.
    EXPECT_EQ(countsFile(), "usage/1 file\na " + bob + "\n");
}

TEST_F(UsageTest, TheFlushThreadWritesAtMostOncePerMinuteWhileCountsChange) {
    auto counter = makeCounter(true);
    ASSERT_TRUE(counter->query({false, {}}, alice));
    counter->noteOffline(today);
    // Polls for up to 500 rounds of 5 ms, about 2.5 seconds of real time, because the write
    // happens on another thread. An unreadable file counts as not yet there.
    auto waitForFile = [&](const std::string& text) {
        for (int i = 0; i < 500; ++i) {
            // The writer may still hold the file it has just moved into place.
            const auto read = platform::readTextFile(usageCountsPath(), 1 << 22);
            if (read && *read == text) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    // Folds run every few milliseconds here, but nothing is written before
    // a minute has passed on the counter's clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(platform::fileExists(usageCountsPath()));
    now += 59;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(platform::fileExists(usageCountsPath()));
    // Completes the 60 seconds: at 59 nothing was written, at 60 the write is due.
    now += 1;
    EXPECT_TRUE(waitForFile("usage/1 file\na " + alice + "\no 2024-03-05 1\n"));
    counter->noteOffline(today);
    // The minute now runs from the last write. After 30 seconds the file still shows 1, and the
    // next 30 let the new count out.
    now += 30;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(countsFile(), "usage/1 file\na " + alice + "\no 2024-03-05 1\n");
    now += 30;
    EXPECT_TRUE(waitForFile("usage/1 file\na " + alice + "\no 2024-03-05 2\n"));
}

}  // namespace

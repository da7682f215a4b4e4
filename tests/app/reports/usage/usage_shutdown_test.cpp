// The minute tick and the shutdown: counting gated by its conditions, one
// worker pass at a time, the days of memory written through the journal at
// shutdown, and a worker that outlives the shutdown's wait.
#include "tests/app/reports/usage/usage_test_support.h"

#include <condition_variable>

namespace usage_testing {
namespace {

class UsageShutdown : public UsageMachine {
protected:
    // No store is reached: every batch answer is "no answer".
    std::shared_ptr<Sender> offline() {
        return makeSender("https://store.nexory.localtest", [](const supporthttp::Request&, const std::atomic<bool>*) {
            supportsend::Answer a;
            a.errorText = "connect winhttp 12029";
            return a;
        });
    }
};

TEST_F(UsageShutdown, TheDaysOfMemoryAreWrittenThroughTheJournal) {
    auto sender = offline();
    signIn(*sender);
    ASSERT_TRUE(sender->counting());
    sender->days().launch(march20noon);
    sender->days().screen("home", march20noon);
    // A journal left by an interrupted pass of the same circuit is the base.
    write(dataPath("usage-account"), "anonymous");
    Pending left;
    left.days["2026-03-20"].screens["home"] = 2;
    {
        std::lock_guard lock(sender->stateMutex());
        ASSERT_TRUE(sender->savePending("anonymous", left));
    }
    sender->shutdown();
    EXPECT_FALSE(exists(dataPath("usage-pending.json")));
    const Days days = parseDaysFile(read(dataPath("usage-days.json")));
    ASSERT_EQ(days.count("2026-03-20"), 1u);
    EXPECT_EQ(days.at("2026-03-20").screens.at("home"), 3);
    EXPECT_EQ(days.at("2026-03-20").launches, 1);
}

TEST_F(UsageShutdown, APausedQueueOrAnUnreadableStoreDropsTheDays) {
    write(dataPath("usage-account"), "anonymous");
    {
        auto sender = offline();
        signIn(*sender);
        sender->days().launch(march20noon);
        write(dataPath("usage-days.json"), "");  // unreadable: never written over
        sender->shutdown();
        EXPECT_EQ(read(dataPath("usage-days.json")), "");
    }
    std::filesystem::remove(machine.host(dataPath("usage-days.json")));
    SendQueue paused;
    paused.pausedUntil = 4000000000;
    write(dataPath("usage-queue.json"), paused.text());
    auto sender = offline();
    signIn(*sender);
    // The pause read at start stops counting; a pause found only at shutdown drops the days too.
    EXPECT_FALSE(sender->counting());
    write(dataPath("usage-queue.json"), "");
    std::filesystem::remove(machine.host(dataPath("usage-queue.json")));
    sender->minuteTick(tick(), 4000000000, true);  // the pause ends, a pass starts
    sender->waitForWorker(20000);
    sender->days().launch(4000000000);
    write(dataPath("usage-queue.json"), paused.text());
    const std::string before = read(dataPath("usage-days.json"));
    sender->shutdown();
    EXPECT_EQ(read(dataPath("usage-days.json")), before);
}

TEST_F(UsageShutdown, TheMinuteCountsOnlyWhileItsConditionsHold) {
    auto sender = offline();
    signIn(*sender);
    sender->minuteTick(tick(false), march20noon, true);
    EXPECT_FALSE(sender->counting());
    EXPECT_TRUE(sender->days().empty());
    EXPECT_TRUE(sender->waitForWorker(20000));  // a pass still starts while reports are allowed

    sender->minuteTick(tick(true), march20noon + 60, true);
    sender->waitForWorker(20000);
    sender->minuteTick(tick(true), march20noon + 120, false);
    const Days days = sender->days().snapshot();
    ASSERT_EQ(days.count("2026-03-20"), 1u);
    EXPECT_EQ(days.at("2026-03-20").secondsRunning, 60);  // the first pass took the first minute
    EXPECT_EQ(days.at("2026-03-20").secondsVisible, 0);

    const int generation = sender->generation();
    sender->waitForWorker(20000);
    sender->minuteTick(tick(false), march20noon + 180, true);
    EXPECT_GT(sender->generation(), generation);
    EXPECT_TRUE(sender->days().empty());
    sender->waitForWorker(20000);

    Tick oldAgent = tick();
    oldAgent.agentOk = false;
    sender->minuteTick(oldAgent, march20noon + 240, true);
    EXPECT_FALSE(sender->counting());
    sender->shutdown();
}

TEST_F(UsageShutdown, NoReportVariableKeepsEverythingOff) {
    setenv("HARBELLE_NEXORY_NO_REPORT", "1", 1);
    auto sender = offline();
    signIn(*sender);
    EXPECT_FALSE(sender->reportsEnabled());
    EXPECT_FALSE(sender->counting());
    EXPECT_FALSE(sender->applies());
    sender->minuteTick(tick(), march20noon, true);
    EXPECT_TRUE(sender->waitForWorker(0));  // no pass started
    unsetenv("HARBELLE_NEXORY_NO_REPORT");
    EXPECT_TRUE(sender->reportsEnabled());
    EXPECT_FALSE(makeSender("http://store.nexory.localtest")->reportsEnabled());
}

TEST_F(UsageShutdown, AWorkerThatOutlivesTheWaitKeepsItsStateAlive) {
    auto sender = offline();
    signIn(*sender);
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, open = false, left = false;
    };
    auto gate = std::make_shared<Gate>();
    Tick stuck = tick();
    stuck.agentCounts = [gate](const std::string&) {
        std::unique_lock lock(gate->mutex);
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->open; });
        gate->left = true;
        gate->changed.notify_all();
        AgentAnswer a;
        a.status = 2;
        return a;
    };
    sender->minuteTick(stuck, march20noon, true);
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->entered; }));
    }
    sender->days().launch(march20noon);
    sender->shutdown(100);  // gives up on the worker
    EXPECT_TRUE(exists(dataPath("usage-days.json")));  // the days of memory are written all the same

    std::weak_ptr<Sender> engine = sender;
    sender.reset();
    EXPECT_FALSE(engine.expired());  // the worker still holds what it runs over
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->changed.notify_all();
    std::unique_lock lock(gate->mutex);
    ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->left; }));
    lock.unlock();
    // Its pass finds its generation gone and changes nothing more.
    juce::Thread::sleep(200);
    EXPECT_FALSE(exists(dataPath("usage-pending.json")));
}

}  // namespace
}  // namespace usage_testing

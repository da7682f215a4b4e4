// The painters' background threads: they end once they have had nothing to
// do for their idle limit, and come back for the next job.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/look/paint_ahead.h"
#include "gui_environment.h"

namespace {
using namespace torva::nexory;

struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> entered{0}, done{0};
    void pass() {
        ++entered;
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [this] { return open; });
        ++done;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

TEST(PaintAhead, IdleThreadsEndAndABurstLaterStartsThemAgain) {
    look_tests::startGui();
    // An idle limit of nothing: a thread ends as soon as the queue is empty.
    ui::setPaintThreadsIdleLimit(std::chrono::milliseconds(0));
    for (int burst = 0; burst < 2; ++burst) {
        Gate gate;
        const int jobs = ui::paintThreadsAtMost + 2;
        for (int i = 0; i < jobs; ++i) ui::paintAhead([&gate] { gate.pass(); });
        // Jobs side by side on at most so many threads; the rest wait their turn.
        ASSERT_TRUE(look_tests::pumpUntil([&] { return gate.entered == ui::paintThreadsAtMost; })) << burst;
        EXPECT_EQ(ui::paintThreadsRunning(), ui::paintThreadsAtMost) << burst;
        gate.release();
        ASSERT_TRUE(look_tests::pumpUntil([&] { return gate.done == jobs; })) << burst;
        EXPECT_TRUE(look_tests::pumpUntil([] { return ui::paintThreadsRunning() == 0; })) << burst;
    }
    // With the usual limit a finished job's thread stays for the next.
    ui::setPaintThreadsIdleLimit(std::chrono::milliseconds(60000));
    std::atomic<bool> ran{false};
    ui::paintAhead([&ran] { ran = true; });
    ASSERT_TRUE(look_tests::pumpUntil([&] { return ran.load(); }));
    EXPECT_EQ(ui::paintThreadsRunning(), 1);
    ui::setPaintThreadsIdleLimit(std::chrono::milliseconds(2000));
}

// An object a painter job may hold: destroyed on the message thread, also
// when another thread lets go of it last (its timers are the message
// thread's).
TEST(PaintAhead, AnObjectLetGoLastOffTheMessageThreadIsDestroyedOnIt) {
    look_tests::startGui();
    struct Probe {
        std::atomic<int>* destroyed;
        std::atomic<bool>* onMessageThread;
        ~Probe() {
            *onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++*destroyed;
        }
    };
    for (const bool elsewhere : {true, false}) {
        std::atomic<int> destroyed{0};
        std::atomic<bool> onMessageThread{false};
        auto held = ui::sharedWithPainters(std::unique_ptr<Probe>(new Probe{&destroyed, &onMessageThread}));
        if (elsewhere) {
            std::thread painter([last = std::move(held)]() mutable { last.reset(); });
            painter.join();
            EXPECT_EQ(destroyed, 0) << "destroyed on the thread that let go";
            ASSERT_TRUE(look_tests::pumpUntil([&] { return destroyed == 1; }));
        } else {
            held.reset();
            EXPECT_EQ(destroyed, 1) << "the message thread's own release waits for nothing";
        }
        EXPECT_TRUE(onMessageThread) << elsewhere;
    }
}

}  // namespace

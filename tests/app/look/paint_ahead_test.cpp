// The painters' background threads: they end once they have had nothing to
// do for their idle limit, and come back for the next job.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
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

// A job that throws (an allocation failure while it draws) must not leave
// its painter thread, which ends the program: it makes nothing, a picture
// asked ahead through it is done as nothing made (a paint waiting for it
// goes on at once), and the painters take the next jobs.
TEST(PaintAhead, AJobThatThrowsMakesNothingAndThePaintersGoOn) {
    look_tests::startGui();
    ui::paintAhead([] { throw std::bad_alloc(); });
    ui::PicturesAhead ahead;
    ahead.beginRound();
    ahead.ask("thrown", [](const std::atomic<bool>&) -> ui::PicturesAhead::Made { throw std::bad_alloc(); });
    ahead.endRound();
    std::atomic<bool> ran{false};
    ui::paintAhead([&ran] { ran = true; });
    ASSERT_TRUE(look_tests::pumpUntil([&] { return ran.load() && ahead.allDone(); }));
    EXPECT_FALSE(ahead.take("thrown", juce::Image(juce::Image::ARGB, 2, 2, true)).isValid());
    EXPECT_EQ(ahead.takenCount(), 0);
}

// The program's end waits for the jobs running and drops the ones waiting,
// so that nothing a painter does outlives the records it uses; a job asked
// afterwards (a next start in the same process) runs again.
TEST(PaintAhead, TheEndWaitsForTheJobsRunningAndDropsTheWaiting) {
    look_tests::startGui();
    std::atomic<int> entered{0}, finished{0}, dropped{0}, ranLate{0};
    struct Counted {
        std::atomic<int>* gone;
        ~Counted() { ++*gone; }
    };
    for (int i = 0; i < ui::paintThreadsAtMost; ++i)
        ui::paintAhead([&] {
            ++entered;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            ++finished;
        });
    ASSERT_TRUE(look_tests::pumpUntil([&] { return entered == ui::paintThreadsAtMost; }));
    for (int i = 0; i < 2; ++i)
        ui::paintAhead([&ranLate, held = std::shared_ptr<Counted>(new Counted{&dropped})] { ++ranLate; });
    ui::endPaintAhead();
    EXPECT_EQ(finished.load(), ui::paintThreadsAtMost) << "the end did not wait for a job running";
    EXPECT_EQ(ranLate.load(), 0);
    EXPECT_EQ(dropped.load(), 2) << "a job waiting was kept past the end";
    EXPECT_EQ(ui::paintThreadsRunning(), 0);

    std::atomic<bool> again{false};
    ui::paintAhead([&again] { again = true; });
    EXPECT_TRUE(look_tests::pumpUntil([&] { return again.load(); }));
}

}  // namespace

/*
 * Runs real worker threads through a set of task slots and checks which slots remain after reaping
 * and after stopping. The test alone decides when a worker ends, by setting the atomic flag that
 * worker polls. Each flag must outlive its thread, since the worker holds a reference to it.
 */
#include "agent/base/task_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace torva::nexory;

// A slot whose worker finishes when `release` is set.
std::unique_ptr<TaskSlot> runningSlot(std::atomic<bool>& release, std::string token = "token") {
    auto slot = std::make_unique<TaskSlot>();
    slot->token = std::move(token);
    TaskSlot* raw = slot.get();
    // The worker keeps the plain pointer because the unique_ptr is about to be moved to the
    // caller; the slot itself stays at the same heap address.
    slot->worker = std::thread([raw, &release] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard lock(raw->mutex);
        raw->result = Reply{};
        raw->finishedAt = std::chrono::steady_clock::now();
    });
    return slot;
}

void waitFinished(TaskSlot& slot) {
    while (!slot.isFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(TaskSlotsTest, ReapSetsRunningSlotsAsideAndDropsFinishedOnes) {
    TaskSlots slots;
    slots.reap();  // nothing to do
    EXPECT_TRUE(slots.setAside.empty());

    std::atomic<bool> first{false}, middle{false}, last{false};
    slots.setAside.push_back(runningSlot(first, "a"));
    slots.setAside.push_back(runningSlot(middle, "b"));
    slots.current = runningSlot(last, "c");
    middle = true;
    // Setting the flag only lets the worker go on, so without this wait reap could still find "b"
    // running.
    waitFinished(*slots.setAside[1]);
    slots.reap();
    ASSERT_EQ(slots.setAside.size(), 2u);
    EXPECT_FALSE(slots.current);
    EXPECT_EQ(slots.setAside[0]->token, "a");
    EXPECT_EQ(slots.setAside[1]->token, "c");

    // Both flags must be set before stopAll, or the workers it waits for would poll for ever.
    first = true;
    last = true;
    slots.stopAll();  // waits for the running threads
    EXPECT_TRUE(slots.setAside.empty());
    EXPECT_FALSE(slots.current);
}

}  // namespace

/*
 * Checks how background passes, one at a time, fill a shared snapshot of the installed copies.
 * Most tests supply a scan that blocks on a condition variable, so a pass can be stopped midway,
 * observed, then released. The snapshot's revision is compared before and after a pass or a
 * formats change to tell whether anything shown has changed. The scan runs on another thread and
 * refers to test locals, so those locals are declared before the share and outlive it.
 */
#include "app/install/inventory_share.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/core/program_log.h"
#include "support/temp_machine.h"

namespace torva::nexory {
namespace {

// A scan that waits until the test lets it go, counting its runs.
struct HeldScan {
    // Guards released, runs and version, which the pass and the test thread both use. The tests
    // read runs without it once the pass is over.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int runs = 0;
    juce::String version = "2.1.0";

    // The returned callable captures this, so the HeldScan must outlive the InventoryShare it is
    // given to.
    InventoryShare::Scan scan() {
        return [this](const std::atomic<bool>*, const folders::Settings&) {
            std::unique_lock lock(mutex);
            // Counted and announced before the wait, so waitForRun returns while the scan is still
            // blocked and the pass is certainly under way.
            ++runs;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            ui::InstalledCopy copy;
            copy.productId = "aurelia-verb";
            copy.format = "vst3";
            copy.version = version;
            return std::vector<ui::InstalledCopy>{copy};
        };
    }
    void waitForRun() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return runs > 0; });
    }
    void release() {
        std::lock_guard lock(mutex);
        // Stays true from then on: later passes go straight through, which is why one release
        // serves all three runs of the first test.
        released = true;
        changed.notify_all();
    }
};

// Gives up after 2000 sleeps of 1 ms, about two seconds at least, without reporting it. The
// assertions that follow then fail instead of the test hanging.
void waitUntilIdle(InventoryShare& share) {
    for (int i = 0; i < 2000 && share.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(InventoryShare, OnePassAtATimePublishesItsCopiesAndCountsEveryChangeOnly) {
    testing_support::TempMachine machine;
    HeldScan held;
    InventoryShare share(held.scan());
    // Before the first pass the snapshot says it is not known, which differs from a pass that
    // found no copies.
    EXPECT_FALSE(share.snapshot().known);

    share.processLeftovers();
    held.waitForRun();
    share.processLeftovers();  // a pass runs: nothing is queued
    held.release();
    waitUntilIdle(share);
    EXPECT_EQ(held.runs, 1);

    const ui::Installed first = share.snapshot();
    EXPECT_TRUE(first.known);
    ASSERT_EQ(first.copies.size(), 1u);
    EXPECT_EQ(first.copies[0].productId, "aurelia-verb");
    // One copy was found and byFolder still has 4 entries, so its size does not follow the number
    // of copies.
    EXPECT_EQ(share.byFolder().size(), 4u);

    formats::Settings formats;
    formats.choosing = true;
    // The revision moves here without a scan: the run count only reaches 2 with the next pass.
    share.setFormats(formats);
    const ui::Installed second = share.snapshot();
    EXPECT_NE(second.revision, first.revision);
    EXPECT_TRUE(second.formats.choosing);

    // A pass that finds the same copies changes nothing the pages show.
    share.processLeftovers();
    waitUntilIdle(share);
    EXPECT_EQ(held.runs, 2);
    EXPECT_EQ(share.snapshot().revision, second.revision);

    {
        // The scan reads version under the same mutex, so the change is made under it too.
        std::lock_guard lock(held.mutex);
        held.version = "2.2.0";
    }
    share.processLeftovers();
    waitUntilIdle(share);
    EXPECT_EQ(held.runs, 3);
    EXPECT_NE(share.snapshot().revision, second.revision);
    EXPECT_EQ(share.snapshot().copies[0].version, "2.2.0");
}

// The reader is woken when what it reads may have changed: at each pass's
// end (with the pass already over, so the wake may start the next one) and
// when the formats change; never while a pass runs.
TEST(InventoryShare, APassEndAndAFormatsChangeWakeTheReader) {
    testing_support::TempMachine machine;
    HeldScan held;
    InventoryShare share(held.scan());
    std::atomic<int> wakes{0};
    // Starts at the value that would fail the check, as does the copy count, so a wake that stored
    // nothing could not pass.
    std::atomic<bool> runningAtWake{true};
    std::atomic<std::size_t> copiesAtWake{0};
    share.setWake([&] {
        // The wake calls back into the share, so the share must not hold a lock that running() or
        // snapshot() needs while it wakes the reader.
        runningAtWake = share.running();
        copiesAtWake = share.snapshot().copies.size();
        // Raised last, so once the waiting loop sees 1 the two observations above have already
        // been stored.
        ++wakes;
    });
    share.processLeftovers();
    held.waitForRun();
    EXPECT_EQ(wakes.load(), 0) << "not while the pass runs";
    held.release();
    for (int i = 0; i < 2000 && wakes.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_FALSE(runningAtWake.load()) << "the pass is over when it wakes the reader";
    EXPECT_EQ(copiesAtWake.load(), 1u) << "its copies are published first";
    waitUntilIdle(share);

    share.setFormats(formats::Settings{});
    // Checked without waiting: setFormats has woken the reader by the time it returns.
    EXPECT_EQ(wakes.load(), 2);
}

TEST(InventoryShare, ClosingDuringAPassWaitsForItsThread) {
    testing_support::TempMachine machine;
    HeldScan held;
    auto share = std::make_unique<InventoryShare>(held.scan());
    share->processLeftovers();
    held.waitForRun();
    // Closing blocks until the pass ends, and the pass ends only after release(), so closing needs
    // its own thread. The 20 ms pause gives it time to reach that wait.
    std::thread closer([&] { share.reset(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held.release();
    closer.join();
    EXPECT_EQ(held.runs, 1);
}

// The scan returns only once the stop flag is set, so reset() coming back at all shows that
// closing sets it. One copy is returned, so an empty result cannot be the reason the sweep is
// skipped.
TEST(InventoryShare, ClosingDuringTheInventorySkipsTheSweep) {
    testing_support::TempMachine machine;
    std::atomic<int> sweeps{0};
    // The inventory goes on until the owner closes.
    const auto scan = [](const std::atomic<bool>* stop, const folders::Settings&) {
        while (!stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::vector<ui::InstalledCopy>(1);
    };
    auto share = std::make_unique<InventoryShare>(scan, [&](const folders::Settings&) { ++sweeps; });
    share->processLeftovers();
    share.reset();
    EXPECT_EQ(sweeps, 0);
}

TEST(InventoryShare, AFailedSweepIsLoggedAfterTheCopiesArePublished) {
    testing_support::TempMachine machine;
    HeldScan held;
    held.release();
    // An exception that escaped a thread would end the whole program, so the share has to catch
    // this one and still publish the copies and stop running.
    InventoryShare share(held.scan(), [](const folders::Settings&) -> void { throw std::runtime_error("disk"); });
    share.processLeftovers();
    waitUntilIdle(share);
    EXPECT_FALSE(share.running());
    EXPECT_EQ(share.snapshot().copies.size(), 1u);
    const std::string log = testing_support::readHostFile(machine.host(programLogFile()));
    // The newline right after the words shows that the exception's own text is not added to the
    // line.
    EXPECT_NE(log.find(" leftovers failed\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace torva::nexory

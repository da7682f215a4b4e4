/*
 * Checks the registry of host processes, a text file of "id creation-time" pairs, through its
 * parsing, its limits, its writes and its pruning. Tests either plant the file's text and read
 * back what a registry makes of it, or register pairs and read the file. Creation times come from
 * a callback given to the constructor, so most tests decide by a lambda which processes are
 * running. The last test uses the real process list and a real child instead.
 */
#include "agent/pipe/host_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "agent/base/agent_files.h"
#include "agent/pipe/process_snapshot.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;
using Entries = std::map<std::uint32_t, std::uint64_t>;

class HostRegistryTest : public testing_support::MachineTest {
protected:
    void writeHosts(const std::string& text) {
        ASSERT_EQ(platform::createFolders(agentDataFolder()), platform::winerr::success);
        ASSERT_EQ(platform::writeFileReplacing(hostsFilePath(), text), platform::winerr::success);
    }
    std::string readHosts() { return platform::readTextFile(hostsFilePath(), 1 << 20).value(); }
};

// Every process "runs" with the creation time it was registered with.
std::uint64_t everyoneRuns(std::uint32_t pid) { return pid * 10ull; }

TEST_F(HostRegistryTest, ReadsPairsUntilTheFirstBadToken) {
    // 4294967296 is 2^32, one past the largest 32-bit id. Pairs need no line of their own, and the
    // repeated 7 gives one entry. The valid pair 9 90 is lost because it follows the bad token.
    writeHosts("5 50\r\n0 1\r\n6 0\r\n4294967296 7\r\n7 70\n7 70\n3 30 8 8x 9 90\r\n");
    HostRegistry registry(hostsFilePath(), everyoneRuns);
    // 0-id, 0-time and too-large ids are skipped; "8 8x" ends reading.
    EXPECT_EQ(registry.entries(), (Entries{{3, 30}, {5, 50}, {7, 70}}));
}

TEST_F(HostRegistryTest, FileSizeAndEntryLimits) {
    std::string lines;
    // At most 10 bytes a line keeps the text far below the size limit, so only the entry limit
    // cuts here. Reading keeps the first 256 pairs and drops 257 to 300.
    for (std::uint32_t pid = 1; pid <= 300; ++pid) lines += std::to_string(pid) + " " + std::to_string(pid * 10) + "\r\n";
    writeHosts(lines);
    EXPECT_EQ(HostRegistry(hostsFilePath(), everyoneRuns).entries().size(), 256u);
    EXPECT_EQ(HostRegistry(hostsFilePath(), everyoneRuns).entries().rbegin()->first, 256u);

    std::string exact = "1 10";
    // Trailing blanks add no token, so the file reaches exactly 65536 bytes with its one pair
    // intact.
    writeHosts(exact + std::string(65536 - exact.size(), ' '));
    EXPECT_EQ(HostRegistry(hostsFilePath(), everyoneRuns).entries().size(), 1u);
    // One byte more and nothing is read, not even the pair at the very start.
    writeHosts(exact + std::string(65537 - exact.size(), ' '));
    EXPECT_TRUE(HostRegistry(hostsFilePath(), everyoneRuns).entries().empty());
}

TEST_F(HostRegistryTest, RegisteringWritesTheFileOnlyWhenSomethingChanged) {
    HostRegistry registry(hostsFilePath(), everyoneRuns);
    registry.registerHost(12, 120);
    registry.registerHost(3, 0);  // asks the creation time: 30
    registry.registerHost(0, 5);
    // The file is ordered by id, not by registration: 12 came first but stands second. Id 0 left
    // no line.
    EXPECT_EQ(readHosts(), "3 30\r\n12 120\r\n");
    EXPECT_FALSE(platform::fileExists(hostsFilePath() + ".new"));

    const auto before = platform::fileInfo(hostsFilePath())->lastWriteTime;
    // Moving the time back makes a rewrite visible even if it came within the same clock tick as
    // the first write.
    ASSERT_EQ(platform::setLastWriteTime(hostsFilePath(), before - 10000000), platform::winerr::success);
    registry.registerHost(12, 120);
    EXPECT_EQ(platform::fileInfo(hostsFilePath())->lastWriteTime, before - 10000000);

    // A creation time that cannot be had registers nothing.
    HostRegistry unknown(hostsFilePath(), [](std::uint32_t) { return creationTimeUnknown; });
    unknown.registerHost(40, 0);
    // Only id 40 is looked up, since the file already holds 3 and 12 from the first registry.
    EXPECT_EQ(unknown.entries().count(40), 0u);
}

TEST_F(HostRegistryTest, AFullTableDropsTheLowestProcessId) {
    HostRegistry registry(hostsFilePath(), everyoneRuns);
    for (std::uint32_t pid = 1; pid <= 256; ++pid) registry.registerHost(pid, pid * 10ull);
    // The 257th entry pushes out id 1, the lowest.
    registry.registerHost(1000, 10000);
    const Entries entries = registry.entries();
    EXPECT_EQ(entries.size(), 256u);
    EXPECT_EQ(entries.count(1), 0u);
    EXPECT_EQ(entries.count(1000), 1u);
}

TEST_F(HostRegistryTest, PruningDropsEndedAndReusedProcessesUnlessTheListIsUnreadable) {
    std::atomic<bool> listReadable{true};
    // 1 runs as registered, 2 has ended, 3's id now names another process.
    auto creation = [&](std::uint32_t pid) -> std::uint64_t {
        // Unknown differs from 0: unknown keeps an entry, while 0 says the process has ended and
        // drops it.
        if (!listReadable) return creationTimeUnknown;
        return pid == 1 ? 10 : pid == 3 ? 31 : 0;
    };
    writeHosts("1 10\r\n2 20\r\n3 30\r\n");
    // The unreadable case has to come first, because a successful prune rewrites the file and
    // removes the entries it needs.
    listReadable = false;
    HostRegistry registry(hostsFilePath(), creation);
    EXPECT_EQ(registry.liveHostCount(), 3u);
    EXPECT_EQ(readHosts(), "1 10\r\n2 20\r\n3 30\r\n");
    listReadable = true;
    // Of the three, only 1 matches its registered time (10); 2 answers 0, and 3 answers 31 against
    // 30.
    EXPECT_EQ(registry.liveHostCount(), 1u);
    EXPECT_EQ(readHosts(), "1 10\r\n");
}

// A real host process is counted while it runs and no longer once it ended.
TEST_F(HostRegistryTest, CountsALiveHostProcessUntilItExits) {
    const auto program = testing_support::buildDir() / "test-programs" / "agent_test_host";
    std::atomic<bool> stop{false};
    // runChild holds its thread until the child ends, so it runs beside the test, which ends the
    // child through the stop flag.
    std::thread runner([&] {
        platform::ChildOptions options;
        options.program = program.string();
        options.arguments = {"60000"};
        options.timeout = std::chrono::seconds(60);
        options.cancelled = [&] { return stop.load(); };
        platform::runChild(options);
    });
    std::optional<platform::ProcessEntry> child;
    for (int i = 0; i < 200 && !child; ++i) {
        // Matching the parent as well as the name avoids taking a test host started by another
        // process.
        for (const auto& entry : platform::processList())
            if (entry.parent == platform::ownProcessId() && entry.exeName == "agent_test_host") child = entry;
        if (!child) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(child.has_value());

    HostRegistry registry(hostsFilePath(), processCreationTime);
    registry.registerHost(child->pid, child->creationTime);
    EXPECT_EQ(registry.liveHostCount(), 1u);
    // The same id with another creation time is another program.
    HostRegistry stale(hostsFilePath() + "2", processCreationTime);
    // A file of its own keeps this mismatched entry out of the first registry's file.
    stale.registerHost(child->pid, child->creationTime + 1);
    EXPECT_EQ(stale.liveHostCount(), 0u);

    // Set before the join, which would otherwise wait for the child to end by itself or time out.
    stop = true;
    runner.join();
    // The snapshot is at most 500 ms old; a miss looks once more.
    std::uint64_t count = 1;
    // 100 tries 20 ms apart give about two seconds, well beyond the snapshot's age.
    for (int i = 0; i < 100 && count != 0; ++i) {
        count = registry.liveHostCount();
        if (count != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(readHosts(), "");
}

}  // namespace

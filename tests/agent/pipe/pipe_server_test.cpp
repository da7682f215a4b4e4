// The pipe server's heap compaction: once after connections have come and
// gone and the server has been quiet, never while a connection is open.
#include "agent/pipe/pipe_server.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;
using namespace std::chrono_literals;

using PipeServerTest = testing_support::MachineTest;

constexpr const char* pipeName = "nexory.test.compaction";

// Waits up to two seconds for the count to reach `expected`.
bool reaches(const std::atomic<int>& count, int expected) {
    for (int i = 0; i < 200 && count.load() < expected; ++i) std::this_thread::sleep_for(10ms);
    return count.load() == expected;
}

platform::PipeConnection connected() {
    for (int i = 0; i < 200; ++i) {
        if (auto connection = platform::connectPipe(pipeName)) return std::move(*connection);
        std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the server never listened";
    return {};
}

TEST_F(PipeServerTest, TheHeapIsCompactedOnceConnectionsHaveEndedAndTheServerIsQuiet) {
    std::atomic<int> compactions{0};
    std::atomic<bool> stop{false};
    ServeOptions options;
    options.compactAfter = 30ms;
    options.compactHeap = [&] { ++compactions; };
    const RequestEntry entry = [](MessageType, std::span<const std::uint8_t>, PeerRole) { return Reply{}; };
    std::thread server([&] { servePipe(pipeName, entry, stop, options); });

    connected().close();
    EXPECT_TRUE(reaches(compactions, 1));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(compactions.load(), 1);  // nothing came and went since

    auto open = connected();
    connected().close();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(compactions.load(), 1);  // a connection is still open
    open.close();
    EXPECT_TRUE(reaches(compactions, 2));

    stop = true;
    wakePipeServer(pipeName);
    server.join();
}

}  // namespace

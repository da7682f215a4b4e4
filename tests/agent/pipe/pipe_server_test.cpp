// The pipe server's heap compaction (once after connections have come and
// gone and the server has been quiet, never while a connection is open) and
// its bounds on connections (a client that never sends is closed after the
// first-message time-out; an account at its bound has its next connection
// closed at once while the ones it holds stay). How the roles are counted
// apart is shown with the real agent (connection_flood_test.cpp).
#include "agent/pipe/pipe_server.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/tvrc/tvrc_pipe.h"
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

// What the server did with an idle connection within the limit: brokenPipe
// when it closed it, waitTimeout while it keeps it.
platform::WinCode fateWithin(platform::PipeConnection& connection, std::chrono::milliseconds limit) {
    const platform::PipeWait wait{std::chrono::steady_clock::now() + limit, nullptr};
    const auto read = connection.readMessage(tvrc::pipeFraming, wait);
    return read ? platform::winerr::success : read.error();
}

// A server with the given bounds, stopped at the end of the scope.
class BoundedServer {
public:
    explicit BoundedServer(const ServeOptions& options)
        : thread_([this, options] {
              servePipe(pipeName, [](MessageType, std::span<const std::uint8_t>, PeerRole) { return Reply{}; }, stop_,
                        options);
          }) {
        connected().close();
        std::this_thread::sleep_for(100ms);  // the probing connection is gone again
    }
    ~BoundedServer() {
        stop_ = true;
        wakePipeServer(pipeName);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(PipeServerTest, AClientThatNeverSendsIsClosed) {
    ServeOptions options;
    options.firstMessageTimeout = 300ms;
    const BoundedServer server(options);
    auto idle = connected();
    EXPECT_EQ(fateWithin(idle, 100ms), platform::winerr::waitTimeout);
    EXPECT_EQ(fateWithin(idle, 2s), platform::winerr::brokenPipe);
}

TEST_F(PipeServerTest, AnAccountAtItsBoundHasItsNextConnectionClosed) {
    ServeOptions options;
    options.firstMessageTimeout = 5s;
    options.connectionsPerAccount = 4;
    options.desktopRoom = 1;
    const BoundedServer server(options);
    // This process is not named like the desktop program: it stops short of
    // the room kept for it.
    std::vector<platform::PipeConnection> held;
    for (int i = 0; i < 3; ++i) held.push_back(connected());
    auto fourth = connected();
    EXPECT_EQ(fateWithin(fourth, 2s), platform::winerr::brokenPipe);
    for (auto& connection : held) EXPECT_EQ(fateWithin(connection, 100ms), platform::winerr::waitTimeout);
    // A connection given back makes room for the next one.
    held.front().close();
    std::this_thread::sleep_for(200ms);
    auto next = connected();
    EXPECT_EQ(fateWithin(next, 200ms), platform::winerr::waitTimeout);
}

}  // namespace

// The pipe server's heap compaction (once after connections have come and
// gone and the server has been quiet, never while a connection is open) and
// its bounds on connections (a client that never sends is closed after the
// first-message time-out, one whose later message does not come whole in
// time too; an account at its bound has its next connection closed at once
// while the ones it holds stay). How the roles are counted
// apart is shown with the real agent (connection_flood_test.cpp).
#include "agent/pipe/pipe_server.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <span>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/tvrc/tvrc_frame.h"
#include "common/tvrc/tvrc_pipe.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/account_worker.h"
#include "support/service_machine.h"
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

// The hello's answer on a fresh connection; then `rest` is sent in pieces
// `pause` apart, and what the server did with it comes back: success when
// it answered, brokenPipe when it closed the connection.
platform::WinCode sendAfterHello(const std::vector<std::uint8_t>& rest, int pieces, std::chrono::milliseconds pause) {
    auto pipe = connected();
    const platform::PipeWait wait{std::chrono::steady_clock::now() + 5s, nullptr};
    tvrc::Frame hello;
    hello.op = static_cast<std::uint16_t>(MessageType::hello);
    hello.requestId = 1;
    if (const auto sent = pipe.writeAll(tvrc::encodeFrame(hello), wait); sent != platform::winerr::success) return sent;
    if (auto answer = pipe.readMessage(tvrc::pipeFraming, wait); !answer) return answer.error();
    const std::size_t size = (rest.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < rest.size(); at += size) {
        if (at > 0) std::this_thread::sleep_for(pause);
        const std::span piece(rest.data() + at, std::min(size, rest.size() - at));
        if (const auto sent = pipe.writeAll(piece, wait); sent != platform::winerr::success) return sent;
    }
    const auto answer = pipe.readMessage(tvrc::pipeFraming, wait);
    return answer ? platform::winerr::success : answer.error();
}

// Once its first message was in, a connection was waited on without end:
// bob's hello and then a header alone held the agent's thread and buffer
// for as long as he liked. A later message is due whole within its
// time-out; a client sending it in pieces within that time is answered.
// A client's role is told by the service manager's records of its process.
using PipeServerPeerTest = testing_support::ServiceMachineTest;

TEST_F(PipeServerPeerTest, ALaterMessageIsDueWholeWithinItsTimeOut) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid";
    ASSERT_TRUE(platform::addInteractiveUser("bob"));
    std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
    ServeOptions options;
    options.laterMessageTimeout = 600ms;
    const BoundedServer server(options);
    tvrc::Frame request;
    request.op = static_cast<std::uint16_t>(MessageType::hostQuery);
    request.requestId = 2;
    request.payload.assign(3000, 7);
    const auto frame = tvrc::encodeFrame(request);
    const std::vector<std::uint8_t> header(frame.begin(), frame.begin() + tvrc::frameHeaderSize);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int pieces;
        std::chrono::milliseconds pause;
        platform::WinCode fate;
    } cases[] = {
        {"a header and nothing more", header, 1, 0ms, platform::winerr::brokenPipe},
        {"the message in pieces, late", frame, 3, 500ms, platform::winerr::brokenPipe},
        {"the message in pieces, in time", frame, 3, 150ms, platform::winerr::success},
        {"the message at once", frame, 1, 0ms, platform::winerr::success},
    };
    for (const auto& c : cases) {
        testing_support::AccountWorker bob("bob", [&] { return sendAfterHello(c.bytes, c.pieces, c.pause); });
        EXPECT_EQ(bob.setupResult(), c.fate) << c.what;
    }
}

}  // namespace

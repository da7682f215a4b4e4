/*
 * Drives the named pipe layer from both ends: a listener takes a name, a client connects by path,
 * and framed messages cross between them. The fixture makes the listener and the connected pair,
 * while small helpers build message bytes and deadlines. A listener has to exist before a client
 * connects, and the pair is made on one thread, connect first and accept second. Further threads
 * come in where one side must wait while the other acts. Failures are compared as Windows error
 * codes.
 */
#include "platform/pipes/local_pipe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_machine.h"

namespace {

using namespace std::chrono_literals;
using platform::PipeListener;
using platform::PipeWait;
using platform::WinCode;
namespace winerr = platform::winerr;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* pipePath = "\\\\.\\pipe\\nexory.test.pipe";
// The frames these tests send: 16 header bytes, the length at offset 12.
constexpr platform::MessageFraming framing{16, 12};

// A message: the header, then the payload.
Bytes message(std::uint32_t announced, std::size_t payloadBytes, std::uint8_t fill = 0x5a) {
    // The announced length counts the payload without the header, and is separate from the real
    // size so that a header can lie: message(10, 9) is 25 bytes long but promises 26.
    Bytes bytes(framing.headerBytes + payloadBytes, fill);
    std::memcpy(bytes.data(), "TVRC", 4);
    // Least significant byte first, whatever the host's order: 1000 is 0x3e8, so offsets 12 to 15
    // hold e8 03 00 00.
    for (int i = 0; i < 4; ++i) bytes[framing.lengthOffset + i] = static_cast<std::uint8_t>(announced >> (8 * i));
    return bytes;
}
Bytes message(std::size_t payloadBytes) { return message(static_cast<std::uint32_t>(payloadBytes), payloadBytes); }

// The limit turns into a fixed point in time here, so build a new wait for each call; a stored one
// would keep running down. The null means no cancel flag.
PipeWait within(std::chrono::milliseconds limit) { return PipeWait{std::chrono::steady_clock::now() + limit, nullptr}; }

class LocalPipeTest : public testing_support::MachineTest {
protected:
    // The caller owns the listener and must keep it in a local: the name is given up once it goes
    // away.
    PipeListener listen() {
        auto listener = PipeListener::create(pipePath);
        EXPECT_TRUE(listener.ok()) << listener.error();
        return std::move(listener.value());
    }
    // Returns the client first and the server second. The connect succeeds before anyone accepts,
    // which lets one thread make both ends.
    std::pair<platform::PipeConnection, platform::PipeConnection> connected(PipeListener& listener) {
        auto client = platform::connectPipe(pipePath);
        EXPECT_TRUE(client.ok()) << client.error();
        auto server = listener.accept(within(2s));
        EXPECT_TRUE(server.ok()) << server.error();
        return {std::move(client.value()), std::move(server.value())};
    }
};

TEST(PipeNames, PathsAndBareNamesAreAcceptedOthersRefused) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"\\\\.\\pipe\\store.torva.nexory.localtest.agent", "store.torva.nexory.localtest.agent"},
        {"//./PIPE/x", "x"},
        {"bare-name", "bare-name"},
        {"\\\\.\\pipe\\", ""},
        {"\\\\.\\pipe\\a\\b", ""},
        {"\\\\.\\pipe\\..", ""},
        {".hidden", ""},
        {"", ""},
    };
    // A refused path yields an empty name. Either slash and any case of "pipe" pass in the prefix,
    // but a further separator, a leading dot or nothing after the prefix does not.
    for (const auto& c : cases) EXPECT_EQ(platform::pipeNameOf(c.path), c.name) << c.path;
    // Refused for its length alone, since the letter itself is allowed.
    EXPECT_EQ(platform::pipeNameOf(std::string(201, 'a')), "");
}

TEST_F(LocalPipeTest, MessagesRoundTripAndBothSidesSeeTheirPeer) {
    auto listener = listen();
    auto [client, server] = connected(listener);
    EXPECT_EQ(client.peer().pid, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(server.peer().pid, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(server.peer().uid, ::geteuid());

    // Two messages in one write, and an empty one, keep their boundaries.
    Bytes both = message(3);
    const Bytes second = message(0);
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_EQ(client.writeAll(both), winerr::success);
    // The write held 19 + 16 = 35 bytes. This read must take 19 and leave the other header for the
    // next call.
    auto first = server.readMessage(framing, within(2s));
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, message(3));
    auto next = server.readMessage(framing, within(2s));
    ASSERT_TRUE(next.ok());
    // The header is part of what a read returns, so an empty message is 16 bytes and not an empty
    // result.
    EXPECT_EQ(next->size(), framing.headerBytes);

    ASSERT_EQ(server.writeAll(message(5)), winerr::success);
    auto answer = client.readMessage(framing, within(2s));
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, message(5));
}

TEST_F(LocalPipeTest, LargestMessageCrossesWhileTheReaderDrainsIt) {
    auto listener = listen();
    auto [client, server] = connected(listener);
    const Bytes big = message(platform::pipeMaxPayload);
    // A message this large may not fit in the socket's buffer, so writing and reading on one
    // thread could block for good. The binding is captured through c because lambdas before C++20
    // cannot capture structured bindings directly.
    std::thread writer([&, &c = client] { EXPECT_EQ(c.writeAll(big, within(10s)), winerr::success); });
    auto got = server.readMessage(framing, within(10s));
    // Join before the ASSERT, which leaves the test on failure: destroying a joinable thread ends
    // the process.
    writer.join();
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->size(), big.size());
    EXPECT_EQ(*got, big);
}

TEST_F(LocalPipeTest, ReadsEndOnOversizeAnnouncementsAndOnCutMessages) {
    auto listener = listen();
    {
        auto [client, server] = connected(listener);
        // Just the header is sent, so the read has to fail on the announced length instead of
        // waiting for a payload.
        ASSERT_EQ(client.writeAll(message(platform::pipeMaxPayload + 1, 0)), winerr::success);
        auto got = server.readMessage(framing, within(2s));
        EXPECT_EQ(got.error(), winerr::moreData);
    }
    {
        auto [client, server] = connected(listener);
        // One payload byte short: 25 of 26 bytes arrive before the close.
        ASSERT_EQ(client.writeAll(message(10, 9)), winerr::success);
        client.close();
        EXPECT_EQ(server.readMessage(framing, within(2s)).error(), winerr::brokenPipe);
    }
    {
        auto [client, server] = connected(listener);
        // Cut inside the header, at 7 of 16 bytes, so the length field never arrives.
        ASSERT_EQ(client.writeAll(Bytes(7, 1)), winerr::success);
        client.shutdownWrite();
        EXPECT_EQ(server.readMessage(framing, within(2s)).error(), winerr::brokenPipe);
        EXPECT_EQ(server.writeAll(message(1)), winerr::success);  // the other direction still works
        EXPECT_TRUE(client.readMessage(framing, within(2s)).ok());
    }
}

TEST_F(LocalPipeTest, CancelAndDeadlineEndWaitsWithinOnePollPeriod) {
    auto listener = listen();
    auto [client, server] = connected(listener);
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    // With no deadline, the flag is the one thing that can end this wait.
    auto got = client.readMessage(framing, PipeWait{std::nullopt, &cancel});
    const auto cancelledAfter = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_EQ(got.error(), winerr::operationAborted);
    // The flag is set after about 100 ms and seen at most one poll period later; the last 30 ms
    // are slack for scheduling.
    EXPECT_LT(cancelledAfter, 100ms + platform::pipePollPeriod + 30ms);

    // The flag is still true here, but this wait does not carry it, so the deadline decides.
    EXPECT_EQ(client.readMessage(framing, within(60ms)).error(), winerr::waitTimeout);
    EXPECT_EQ(listener.accept(within(10ms)).error(), winerr::waitTimeout);
    cancel = true;
    EXPECT_EQ(listener.accept(PipeWait{std::nullopt, &cancel}).error(), winerr::operationAborted);
}

// How often a thread of this process has gone to sleep and woken.
long wakeUpsOf(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    std::string line;
    // Matching at position 0 keeps out the "nonvoluntary_ctxt_switches:" line, which contains the
    // same text. The label is 24 characters long, and stol skips the blank space after it.
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
}

TEST_F(LocalPipeTest, ACancelEventWaitSleepsUntilSomethingHappens) {
    auto listener = listen();
    platform::PipeCancel stop;
    std::atomic<pid_t> waiter{0};
    std::atomic<int> accepted{0};
    // Not atomic: the server thread writes it before it returns, and the test reads it after the
    // join.
    WinCode last = winerr::success;
    std::thread server([&] {
        waiter = static_cast<pid_t>(::gettid());
        for (;;) {
            auto connection = listener.accept(PipeWait{std::nullopt, nullptr, &stop});
            if (!connection) {
                last = connection.error();
                return;
            }
            ++accepted;
        }
    });
    while (waiter == 0) std::this_thread::sleep_for(1ms);
    // Lets the thread get from publishing its id into the wait itself, so that going to sleep is
    // not counted below.
    std::this_thread::sleep_for(50ms);
    // Idle: no look at the flag every step, no wake at all.
    const long before = wakeUpsOf(waiter);
    std::this_thread::sleep_for(400ms);
    // A wait that woke every 50 ms would count about 8 here; one stray wake is tolerated.
    EXPECT_LE(wakeUpsOf(waiter) - before, 1);
    // A client is served at once, and the cancel ends the wait at once.
    auto client = platform::connectPipe(pipePath);
    ASSERT_TRUE(client.ok());
    const auto start = std::chrono::steady_clock::now();
    while (accepted == 0 && std::chrono::steady_clock::now() - start < 2s) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(accepted, 1);
    const auto raised = std::chrono::steady_clock::now();
    stop.raise();
    server.join();
    EXPECT_LT(std::chrono::steady_clock::now() - raised, 20ms);
    EXPECT_EQ(last, winerr::operationAborted);
    EXPECT_TRUE(stop.raised());
}

TEST_F(LocalPipeTest, OneServerPerNameWhileItsSocketIsOpen) {
    EXPECT_EQ(platform::connectPipe(pipePath).error(), winerr::fileNotFound);
    {
        auto first = listen();
        EXPECT_EQ(PipeListener::create(pipePath).error(), winerr::accessDenied);
        EXPECT_TRUE(first.isListening());
    }
    // Closing gives the name up.
    EXPECT_EQ(platform::connectPipe(pipePath).error(), winerr::fileNotFound);
    // So does the end of a server that never closed its listener.
    const pid_t server = ::fork();
    if (server == 0) {
        // The child leaves through _exit, which runs no destructors, so the kernel closes the
        // socket and not the listener's own code.
        auto held = PipeListener::create(pipePath);
        ::_exit(held.ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(server, &status, 0), server);
    // Exit code 0 proves that the child really held the name; otherwise the checks below would
    // show nothing.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(platform::connectPipe(pipePath).error(), winerr::fileNotFound);
    auto next = PipeListener::create(pipePath);
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_TRUE(platform::connectPipe(pipePath).ok());
}

TEST_F(LocalPipeTest, EveryMachineHasNamesOfItsOwn) {
    auto here = listen();
    // The first listener stays open, so the create below succeeds because names are kept per
    // machine, not because the name was free.
    testing_support::TempMachine other;  // now the current machine
    EXPECT_EQ(platform::connectPipe(pipePath).error(), winerr::fileNotFound);
    auto there = PipeListener::create(pipePath);
    EXPECT_TRUE(there.ok()) << there.error();
}

TEST_F(LocalPipeTest, AClosedPeerBreaksThePipe) {
    auto listener = listen();
    auto [client, server] = connected(listener);
    server.close();
    EXPECT_EQ(client.readMessage(framing, within(2s)).error(), winerr::brokenPipe);
    WinCode code = winerr::success;
    // Writes may still succeed before the break shows, so the loop runs until the first other
    // code, for at most 100 messages of 1016 bytes.
    for (int i = 0; i < 100 && code == winerr::success; ++i) code = client.writeAll(message(1000), within(2s));
    EXPECT_EQ(code, winerr::brokenPipe);
}

}  // namespace

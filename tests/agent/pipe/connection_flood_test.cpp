// The real agent under other users' floods: idle connections, more than the
// agent may open descriptors, or many uids' at once, and messages announced
// and never sent. Another user's client and her own desktop program are
// still answered.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <vector>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/pipes/local_pipe.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "common/tvrc/tvrc.h"
#include "common/tvrc/tvrc_pipe.h"
#include "support/account_worker.h"
#include "support/test_pki.h"
#include "agent/pipe/pipe_server.h"
#include "tests/agent/service/agent_service_fixture.h"

namespace {

using agent_testing::AgentMachineTest;
using testing_support::AccountWorker;
namespace winerr = platform::winerr;

// The soft limit of open files of a process, from the host's view of it.
std::size_t openFilesLimit(std::uint32_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);)
        if (line.starts_with("Max open files")) return std::stoul(line.substr(26));
    return 0;
}

class AgentFloodTest : public AgentMachineTest {
protected:
    void SetUp() override {
        // The service manager, and so the agent it starts, begin with the
        // host's usual default of 1024 descriptors (the agent may raise it);
        // the flood below outnumbers whatever the agent has.
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        const rlimit kept = files;
        files.rlim_cur = std::min<rlim_t>(files.rlim_cur, 1024);
        ::setrlimit(RLIMIT_NOFILE, &files);
        AgentMachineTest::SetUp();
        ::setrlimit(RLIMIT_NOFILE, &kept);
        if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid";
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        ASSERT_TRUE(platform::addInteractiveUser("bob"));
        ASSERT_TRUE(platform::addInteractiveUser("carol"));
        agent_ = runAgent();
    }
    platform::ServiceHandle agent_;
};

TEST_F(AgentFloodTest, OneUsersIdleConnectionsLeaveTheAgentToTheOthers) {
    const auto status = platform::queryServiceStatusEx(agent_);
    ASSERT_TRUE(status);
    const std::size_t flood = openFilesLimit(status->processId) + 500;
    ASSERT_GT(flood, 500u);
    AccountWorker bob("bob", [flood] {
        // Connections are made as fast as the agent's queue takes them.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::size_t made = 0;
        while (made < flood && std::chrono::steady_clock::now() < until) {
            auto pipe = platform::connectPipe(agent_testing::agentPipe);
            if (!pipe) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            new platform::PipeConnection(std::move(*pipe));  // held until bob's process ends
            ++made;
        }
        return made == flood ? winerr::success : winerr::waitTimeout;
    });
    ASSERT_EQ(bob.setupResult(), winerr::success);
    const std::string client = "C:\\Program Files\\Studio\\hostapp.exe";
    install(testing_support::buildDir() / "test-programs" / "agent_test_client", client);
    const std::string line =
        testing_support::runProgramAs("alice", machine.host(client).string(), {}, std::chrono::seconds(20));
    EXPECT_EQ(line, "hello=0 hostQuery=14 NEXORY_NOT_RECOGNISED\n");
}

// A host's plug-ins holding every connection their account may give hosts
// (each answered, then kept): the next host connection is closed unanswered,
// and the desktop program of the same account is still answered.
TEST_F(AgentFloodTest, HostsAtTheirBoundLeaveTheDesktopProgramItsConnections) {
    AccountWorker host("alice", [] {
        int answered = 0;
        int closed = 0;
        for (int i = 0; i < 130; ++i) {
            auto pipe = platform::connectPipe(agent_testing::agentPipe);
            if (!pipe) return pipe.error();
            tvrc::Frame hello;
            hello.op = static_cast<std::uint16_t>(torva::nexory::MessageType::hello);
            hello.requestId = static_cast<std::uint32_t>(i + 1);
            const platform::PipeWait wait{std::chrono::steady_clock::now() + std::chrono::seconds(10), nullptr};
            const bool sent = pipe->writeAll(tvrc::encodeFrame(hello), wait) == winerr::success;
            const bool answer = sent && pipe->readMessage(tvrc::pipeFraming, wait).ok();
            (answer ? answered : closed) += 1;
            new platform::PipeConnection(std::move(*pipe));  // held until the worker ends
        }
        const torva::nexory::ServeOptions bounds;
        const int hosts = static_cast<int>(bounds.connectionsPerAccount - bounds.desktopRoom);
        return answered == hosts && closed == 130 - hosts ? winerr::success : winerr::generalFailure;
    });
    ASSERT_EQ(host.setupResult(), winerr::success);
    testing_support::trustTestRoots();
    const std::string desktop = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe";
    install(testing_support::buildDir() / "test-programs" / "agent_test_client", desktop);
    ASSERT_TRUE(testing_support::signWithTestSigner(machine.host(desktop), "maker-signer"));
    const std::string line =
        testing_support::runProgramAs("alice", machine.host(desktop).string(), {}, std::chrono::seconds(20));
    EXPECT_TRUE(line.starts_with("hello=0 hostQuery=0 ")) << line;
}

// Idle connections made as fast as the agent takes them, each held until
// the worker ends.
platform::WinCode holdIdleConnections(int count) {
    for (int i = 0; i < count; ++i) {
        auto pipe = platform::connectPipe(agent_testing::agentPipe);
        if (!pipe) return pipe.error();
        new platform::PipeConnection(std::move(*pipe));
    }
    return winerr::success;
}

// Bob and alice each open more silent connections than an account may
// hold: carol's client is still answered, and so is alice's own desktop
// program, for which her silent connections leave room.
TEST_F(AgentFloodTest, TwoAccountsSilentConnectionsStarveNeitherAThirdNorTheirDesktopProgram) {
    AccountWorker bob("bob", [] { return holdIdleConnections(300); });
    AccountWorker alice("alice", [] { return holdIdleConnections(300); });
    ASSERT_EQ(bob.setupResult(), winerr::success);
    ASSERT_EQ(alice.setupResult(), winerr::success);
    const std::string client = "C:\\Program Files\\Studio\\hostapp.exe";
    install(testing_support::buildDir() / "test-programs" / "agent_test_client", client);
    EXPECT_EQ(testing_support::runProgramAs("carol", machine.host(client).string(), {}, std::chrono::seconds(8)),
              "hello=0 hostQuery=14 NEXORY_NOT_RECOGNISED\n");
    testing_support::trustTestRoots();
    const std::string desktop = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe";
    install(testing_support::buildDir() / "test-programs" / "agent_test_client", desktop);
    ASSERT_TRUE(testing_support::signWithTestSigner(machine.host(desktop), "maker-signer"));
    const std::string line =
        testing_support::runProgramAs("alice", machine.host(desktop).string(), {}, std::chrono::seconds(8));
    EXPECT_TRUE(line.starts_with("hello=0 hostQuery=0 ")) << line;
}

// The resident memory of a process, in KiB.
std::size_t residentKiB(std::uint32_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
    return 0;
}

// Connections that each said hello, were answered, and then sent the header
// of a message announcing the largest payload and nothing after it.
platform::WinCode announceLargestPayloads(int count) {
    for (int i = 0; i < count; ++i) {
        auto pipe = platform::connectPipe(agent_testing::agentPipe);
        if (!pipe) return pipe.error();
        tvrc::Frame hello;
        hello.op = static_cast<std::uint16_t>(torva::nexory::MessageType::hello);
        hello.requestId = 1;
        const platform::PipeWait wait{std::chrono::steady_clock::now() + std::chrono::seconds(10), nullptr};
        if (const auto sent = pipe->writeAll(tvrc::encodeFrame(hello), wait); sent != winerr::success) return sent;
        if (auto answer = pipe->readMessage(tvrc::pipeFraming, wait); !answer) return answer.error();
        tvrc::Frame request;
        request.op = static_cast<std::uint16_t>(torva::nexory::MessageType::hostQuery);
        request.requestId = 2;
        auto header = tvrc::encodeFrame(request);
        const std::uint32_t announced = tvrc::maxPayload;
        for (int b = 0; b < 4; ++b) header[tvrc::frameLengthOffset + b] = static_cast<std::uint8_t>(announced >> (8 * b));
        header.push_back(0);
        if (const auto sent = pipe->writeAll(header, wait); sent != winerr::success) return sent;
        new platform::PipeConnection(std::move(*pipe));  // held until the worker ends
    }
    return winerr::success;
}

// Bob's 112 connections each announced 8 MiB after their hello: the agent
// allocated and zero-filled 8 MiB for each at once (14 MB → 933 MB). A
// message's buffer now grows with the bytes that came.
TEST_F(AgentFloodTest, AnnouncedPayloadsCostOnlyTheBytesThatCame) {
    const auto status = platform::queryServiceStatusEx(agent_);
    ASSERT_TRUE(status);
    const std::size_t before = residentKiB(status->processId);
    AccountWorker bob("bob", [] { return announceLargestPayloads(112); });
    ASSERT_EQ(bob.setupResult(), winerr::success);
    std::size_t largest = 0;
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        largest = std::max(largest, residentKiB(status->processId));
    }
    EXPECT_LT(largest, before + 64 * 1024) << "KiB before: " << before;
    const std::string client = "C:\\Program Files\\Studio\\hostapp.exe";
    install(testing_support::buildDir() / "test-programs" / "agent_test_client", client);
    EXPECT_EQ(testing_support::runProgramAs("carol", machine.host(client).string(), {}, std::chrono::seconds(8)),
              "hello=0 hostQuery=14 NEXORY_NOT_RECOGNISED\n");
}

// Five uids (three users of the machine and two host uids that are no
// account of it) each held the 112 silent connections an account may give
// others than its desktop program: the agent's 512 in all were full and
// alice's own desktop program got AGENT_INTERRUPTED. Her room holds.
TEST_F(AgentFloodTest, FiveUidsAtTheirShareLeaveHerDesktopProgramItsRoom) {
    ASSERT_TRUE(platform::addInteractiveUser("erin"));
    std::vector<std::unique_ptr<AccountWorker>> flood;
    for (const char* name : {"bob", "carol", "erin"})
        flood.push_back(std::make_unique<AccountWorker>(name, [] { return holdIdleConnections(112); }));
    for (const platform::PosixUid uid : {40001u, 65534u})
        flood.push_back(std::make_unique<AccountWorker>(uid, [] { return holdIdleConnections(112); }));
    for (const auto& worker : flood) ASSERT_EQ(worker->setupResult(), winerr::success);
    testing_support::trustTestRoots();
    const std::string desktop = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe";
    install(testing_support::buildDir() / "test-programs" / "agent_test_client", desktop);
    ASSERT_TRUE(testing_support::signWithTestSigner(machine.host(desktop), "maker-signer"));
    const std::string line =
        testing_support::runProgramAs("alice", machine.host(desktop).string(), {}, std::chrono::seconds(8));
    EXPECT_TRUE(line.starts_with("hello=0 hostQuery=0 ")) << line;
}

}  // namespace

// The real agent under one user's flood of idle connections, more than the
// agent may open descriptors: another user's client is still answered.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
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

}  // namespace

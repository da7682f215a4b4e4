// The desktop application's client of the agent, against the real agent
// program and a scripted double of it, each started by the service manager.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "common/tvrc.h"
#include "platform/local_pipe.h"

#include "agent/agent_service_fixture.h"
#include "app/core/agent_request.h"

namespace {

using namespace std::chrono_literals;
using namespace torva::nexory;
using agent_testing::AgentMachineTest;
namespace svc = platform::svc;
namespace winerr = platform::winerr;

TEST_F(AgentMachineTest, TheStartedAgentAnswersHelloAndRefusesWhatNoHandlerServes) {
    const auto service = runAgent();
    const Reply hello = agentRequest(MessageType::hello, {}, 5000);
    EXPECT_EQ(hello.status, ReplyStatus::ok) << hello.code;
    EXPECT_EQ(hello.agentVersion, "1.0.64");

    // The test process is no maker-signed desktop application: a host, which
    // may ask for nothing but update information.
    const Reply hosts = agentRequest(MessageType::hostQuery, {}, 5000);
    EXPECT_EQ(hosts.status, ReplyStatus::denied);
    EXPECT_EQ(hosts.code, "Opération non autorisée");
    EXPECT_EQ(hosts.agentVersion, "1.0.64");
}

TEST_F(AgentMachineTest, ServersTheBrokerDidNotStartAsTheAgentAreRefused) {
    // Someone else holds the pipe name first: the client refuses it without
    // sending anything.
    {
        auto impostor = platform::PipeListener::create(agent_testing::agentPipe);
        ASSERT_TRUE(impostor.ok()) << impostor.error();
        std::atomic<bool> done{false};
        std::size_t bytesSeen = 0;
        std::thread watcher([&] {
            while (!done) {
                auto c = impostor->accept(platform::PipeWait{std::nullopt, &done});
                if (!c.ok()) continue;
                auto m = c->readMessage(platform::PipeWait{std::chrono::steady_clock::now() + 300ms, nullptr});
                if (m.ok()) bytesSeen += m->size();
            }
        });
        const Reply refused = agentRequest(MessageType::hello, {}, 3000);
        EXPECT_EQ(refused.status, ReplyStatus::integrityFailure);
        EXPECT_EQ(refused.code, "La vérification du logiciel a échoué");
        // While it holds the name the agent cannot serve; it keeps trying.
        install(agent_testing::agentProgram(), agent_testing::installedAgent);
        const auto service = registerAgent();
        ASSERT_EQ(platform::startService(service), winerr::success);
        EXPECT_EQ(waitForState(service, svc::running).currentState, svc::running);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(agentRequest(MessageType::hello, {}, 1000).status, ReplyStatus::integrityFailure);
        done = true;
        watcher.join();
        EXPECT_EQ(bytesSeen, 0u);
    }
    // Once the name is free the agent takes it, and keeps it.
    waitForPipe();
    EXPECT_EQ(agentRequest(MessageType::hello, {}, 5000).status, ReplyStatus::ok);
    EXPECT_EQ(platform::PipeListener::create(agent_testing::agentPipe).error(), winerr::accessDenied);
}

TEST_F(AgentMachineTest, TheAgentProgramUnderAnotherAccountIsNoAgent) {
    install(agent_testing::agentProgram(), agent_testing::installedAgent);
    const auto service = registerAgent(agent_testing::installedAgent, "LocalSystem");
    ASSERT_EQ(platform::startService(service), winerr::success);
    EXPECT_EQ(waitForState(service, svc::running).currentState, svc::running);
    waitForPipe();
    EXPECT_EQ(agentRequest(MessageType::hello, {}, 3000).status, ReplyStatus::integrityFailure);
}

}  // namespace

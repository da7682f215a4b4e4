// The desktop application's client of the agent, against the real agent
// program and a scripted double of it, each started by the service manager.
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/names/names.h"
#include "common/tvrc/tvrc.h"
#include "platform/pipes/local_pipe.h"

#include "tests/agent/service/agent_service_fixture.h"
#include "app/core/agent_request.h"

namespace {

using namespace std::chrono_literals;
using namespace torva::nexory;
using agent_testing::AgentMachineTest;
namespace svc = platform::svc;
namespace winerr = platform::winerr;

class AgentClientTest : public agent_testing::AgentMachineTest {};

TEST_F(AgentClientTest, TheStartedAgentAnswersHelloAndRefusesWhatNoHandlerServes) {
    const auto service = runAgent();
    const Reply hello = agentRequest(MessageType::hello, {}, 5000);
    EXPECT_EQ(hello.status, ReplyStatus::ok) << hello.code;
    EXPECT_EQ(hello.agentVersion, names::version);

    // The test process is no maker-signed desktop application: a host, which
    // may ask for nothing but update information.
    const Reply hosts = agentRequest(MessageType::hostQuery, {}, 5000);
    EXPECT_EQ(hosts.status, ReplyStatus::denied);
    EXPECT_EQ(hosts.code, "NEXORY_NOT_RECOGNISED");
    const Reply catalogue = agentRequest(MessageType::catalogQuery, tvrc::catalogQueryPayload(0), 5000);
    EXPECT_EQ(catalogue.status, ReplyStatus::denied);
    EXPECT_EQ(catalogue.code, "Opération non autorisée");
    EXPECT_EQ(catalogue.agentVersion, names::version);
}

TEST_F(AgentClientTest, ServersTheBrokerDidNotStartAsTheAgentAreRefused) {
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
                auto m = c->readMessage(tvrc::pipeFraming, platform::PipeWait{std::chrono::steady_clock::now() + 300ms, nullptr});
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

TEST_F(AgentClientTest, TrustInTheAgentIsKeptForItsProcessOnly) {
    const auto service = runAgent();
    ASSERT_EQ(agentRequest(MessageType::hello, {}, 5000).status, ReplyStatus::ok);
    ASSERT_EQ(agentRequest(MessageType::hello, {}, 5000).status, ReplyStatus::ok);
    // The trusted agent goes; whoever serves the name next is checked afresh.
    ASSERT_TRUE(platform::controlService(service, svc::controlStop));
    ASSERT_EQ(waitForState(service, svc::stopped).currentState, svc::stopped);
    auto impostor = platform::PipeListener::create(agent_testing::agentPipe);
    ASSERT_TRUE(impostor.ok()) << impostor.error();
    EXPECT_EQ(agentRequest(MessageType::hello, {}, 1000).status, ReplyStatus::integrityFailure);
}

TEST_F(AgentClientTest, TheAgentProgramUnderAnotherAccountIsNoAgent) {
    install(agent_testing::agentProgram(), agent_testing::installedAgent);
    const auto service = registerAgent(agent_testing::installedAgent, "LocalSystem");
    ASSERT_EQ(platform::startService(service), winerr::success);
    EXPECT_EQ(waitForState(service, svc::running).currentState, svc::running);
    waitForPipe();
    EXPECT_EQ(agentRequest(MessageType::hello, {}, 3000).status, ReplyStatus::integrityFailure);
}

class AgentDoubleTest : public AgentMachineTest {
protected:
    // The scripted double, registered as the agent and started with a mode.
    void startDouble(const std::string& mode) {
        install(agent_testing::agentDouble(), agent_testing::installedAgent);
        const auto service = registerAgent();
        ASSERT_EQ(platform::startService(service, {mode}), winerr::success);
        ASSERT_EQ(waitForState(service, svc::running).currentState, svc::running);
        waitForPipe();
    }
};

TEST_F(AgentDoubleTest, ARequestFollowsTheHelloOnOneConnectionAndEachTakesAnId) {
    startDouble("answer");
    const Reply first = agentRequest(MessageType::hostQuery, {}, 3000);
    const Reply second = agentRequest(MessageType::hostQuery, {}, 3000);
    ASSERT_EQ(first.status, ReplyStatus::ok);
    ASSERT_EQ(second.status, ReplyStatus::ok);
    const auto idOf = [](const std::string& code) { return std::stoul(code.substr(code.rfind('_') + 1)); };
    EXPECT_EQ(first.code.substr(0, 12), "ANSWERED_19_");
    EXPECT_EQ(idOf(second.code) - idOf(first.code), 2u);  // hello and request each take one
}

TEST_F(AgentDoubleTest, AConnectionCarriesItsRequestsInTurnAfterOneHello) {
    startDouble("answer");
    AgentConnection connection;
    std::vector<Reply> replies;
    for (int i = 0; i < 3; ++i) replies.push_back(connection.request(MessageType::hostQuery, {}, 3000));
    const auto idOf = [](const std::string& code) { return std::stoul(code.substr(code.rfind('_') + 1)); };
    for (std::size_t i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(replies[i].status, ReplyStatus::ok) << replies[i].code;
        EXPECT_EQ(replies[i].account, replies[0].account);  // one connection
        if (i > 0) EXPECT_EQ(idOf(replies[i].code) - idOf(replies[i - 1].code), 1u);  // no hello between
    }
    EXPECT_EQ(connection.opened(), 1);
    // Closed, the next request opens a new connection and greets it.
    connection.close();
    const Reply after = connection.request(MessageType::hostQuery, {}, 3000);
    EXPECT_NE(after.account, replies[0].account);
    EXPECT_EQ(idOf(after.code) - idOf(replies.back().code), 2u);
}

// What the next request of a connection meets after one that did not simply
// get its answer, or after the agent let the connection go.
TEST_F(AgentDoubleTest, ARequestAfterAConnectionEndedGoesOnANewOne) {
    const struct Case {
        const char* mode;
        int firstDeadlineMs;
        ReplyStatus first;
        const char* firstCode;
        ReplyStatus second;
        int opened;  // once both requests went
    } cases[] = {
        // Let go while idle: the second request was never written, so it is
        // sent on a new connection and answered; nothing says interrupted.
        {"once", 3000, ReplyStatus::ok, nullptr, ReplyStatus::ok, 2},
        // An answer that came too late is never taken for the next request's.
        {"late", 100, ReplyStatus::timeout, "Nexory ne répond pas ; réessayez", ReplyStatus::ok, 2},
        // Broken while the answer was awaited: interrupted, and not sent again.
        {"close", 3000, ReplyStatus::timeout, "AGENT_INTERRUPTED", ReplyStatus::timeout, 2},
    };
    install(agent_testing::agentDouble(), agent_testing::installedAgent);
    const auto service = registerAgent();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(startAgain(service, {c.mode}), winerr::success);
        ASSERT_EQ(waitForState(service, svc::running).currentState, svc::running);
        waitForPipe();
        AgentConnection connection;
        const Reply first = connection.request(MessageType::hostQuery, {}, c.firstDeadlineMs);
        EXPECT_EQ(first.status, c.first);
        if (c.firstCode != nullptr) EXPECT_EQ(first.code, c.firstCode);
        EXPECT_EQ(connection.opened(), 1);
        std::this_thread::sleep_for(100ms);  // the double's end of the connection is closed by now
        const Reply second = connection.request(MessageType::hostQuery, {}, 3000);
        EXPECT_EQ(second.status, c.second) << second.code;
        if (second.status == ReplyStatus::ok) EXPECT_EQ(second.code.substr(0, 12), "ANSWERED_19_");
        EXPECT_EQ(connection.opened(), c.opened);
        ASSERT_TRUE(platform::controlService(service, svc::controlStop));
        ASSERT_EQ(waitForState(service, svc::stopped).currentState, svc::stopped);
    }
}

TEST_F(AgentDoubleTest, AnswersThatBreakTheProtocolOrNeverComeBecomeFailures) {
    const struct Case {
        const char* mode;
        ReplyStatus status;
        const char* code;
    } cases[] = {
        {"wrong-id", ReplyStatus::protocolError, "Versions de Nexory et du plugin incompatibles"},
        {"garbage", ReplyStatus::protocolError, "Versions de Nexory et du plugin incompatibles"},
        {"close", ReplyStatus::timeout, "AGENT_INTERRUPTED"},
        {"silent", ReplyStatus::timeout, "Nexory ne répond pas ; réessayez"},
    };
    install(agent_testing::agentDouble(), agent_testing::installedAgent);
    const auto service = registerAgent();
    for (const auto& c : cases) {
        ASSERT_EQ(startAgain(service, {c.mode}), winerr::success) << c.mode;
        ASSERT_EQ(waitForState(service, svc::running).currentState, svc::running);
        waitForPipe();
        const auto start = std::chrono::steady_clock::now();
        const Reply reply = agentRequest(MessageType::hostQuery, {}, 400);
        EXPECT_EQ(reply.status, c.status) << c.mode;
        EXPECT_EQ(reply.code, c.code) << c.mode;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << c.mode;
        ASSERT_TRUE(platform::controlService(service, svc::controlStop));
        ASSERT_EQ(waitForState(service, svc::stopped).currentState, svc::stopped);
    }
}

TEST_F(AgentDoubleTest, ACancelDuringTheReadEndsTheCallWithinOnePollPeriod) {
    startDouble("silent");
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const Reply reply = agentRequest(MessageType::hostQuery, {}, 10000, &cancel);
    const auto took = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_EQ(reply.status, ReplyStatus::agentMissing);
    EXPECT_LT(took, 200ms + 40ms + 60ms);
}

TEST_F(AgentClientTest, WithoutAnAgentTheCallEndsAtItsDeadlineAndCheapFailuresComeAtOnce) {
    // A service that runs but serves no pipe yet may still bring it: the call
    // waits for it until its deadline.
    install(agent_testing::agentDouble(), agent_testing::installedAgent);
    const platform::ServiceHandle service = registerAgent();
    ASSERT_EQ(platform::startService(service, {"no-pipe"}), winerr::success);
    waitForState(service, svc::running);
    auto start = std::chrono::steady_clock::now();
    const Reply missing = agentRequest(MessageType::hostQuery, {}, 300);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(missing.status, ReplyStatus::agentMissing);
    EXPECT_EQ(missing.code, "Ouvrez Harbelle Nexory pour démarrer son agent");
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 450ms);

    // Its service stopped, or not there at all: nothing will serve the pipe,
    // and a long deadline is not waited for (only the 2 s grace).
    ASSERT_TRUE(platform::controlService(service, svc::controlStop));
    waitForState(service, svc::stopped);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(agentRequest(MessageType::accountStatus, {}, 60000).status, ReplyStatus::agentMissing);
    ASSERT_EQ(platform::deleteService(service), winerr::success);
    EXPECT_EQ(agentRequest(MessageType::accountStatus, {}, 60000).status, ReplyStatus::agentMissing);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 6000ms);

    std::atomic<bool> cancelled{true};
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(agentRequest(MessageType::hostQuery, {}, 5000, &cancelled).status, ReplyStatus::agentMissing);
    EXPECT_EQ(agentRequest(MessageType::deliveryGrant, std::vector<std::uint8_t>(8388609), 5000).status,
              ReplyStatus::protocolError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
}

}  // namespace

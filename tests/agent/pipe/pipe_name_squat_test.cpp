// Another user taking the agent's pipe name while the agent is down (an
// update, a restart): as on Windows the name is his only while his server
// lives, so the agent serves it as soon as he lets go, however he let go.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/pipes/local_pipe.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "platform/services/process_records.h"
#include "support/account_worker.h"
#include "tests/agent/service/agent_service_fixture.h"

namespace {

using agent_testing::AgentMachineTest;
using testing_support::AccountWorker;
namespace winerr = platform::winerr;

class PipeNameSquatTest : public AgentMachineTest {
protected:
    void SetUp() override {
        AgentMachineTest::SetUp();
        if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid";
        ASSERT_TRUE(platform::addInteractiveUser("bob"));
    }

    // Whether the agent's service process is the one that answers its pipe now.
    static bool agentServes() {
        auto pipe = platform::connectPipe(agent_testing::agentPipe);
        return pipe.ok() && platform::isServiceProcess(pipe->peer().pid, agent_testing::agentService,
                                                       agent_testing::agentAccount);
    }
    static bool agentServesWithin(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!agentServes()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Bob serves the agent's pipe name from a process that keeps running.
    static platform::WinCode squat() {
        auto listener = platform::PipeListener::create(agent_testing::agentPipe);
        if (!listener) return listener.error();
        new platform::PipeListener(std::move(*listener));  // held until the process ends
        return winerr::success;
    }
};

TEST_F(PipeNameSquatTest, AServerKilledWithoutClosingLeavesTheNameFree) {
    {
        AccountWorker squatter("bob", squat);
        ASSERT_EQ(squatter.setupResult(), winerr::success);
    }  // killed: nothing tidied up
    runAgent();
    EXPECT_TRUE(agentServes());
}

TEST_F(PipeNameSquatTest, TheAgentTakesItsNameWhenTheSquatterEnds) {
    AccountWorker squatter("bob", squat);
    ASSERT_EQ(squatter.setupResult(), winerr::success);
    install(agent_testing::agentProgram(), agent_testing::installedAgent);
    const auto service = registerAgent();
    ASSERT_EQ(platform::startService(service), winerr::success);
    ASSERT_EQ(waitForState(service, platform::svc::running).currentState, platform::svc::running);
    // The agent waits for the name; its clients see that bob's server is no agent.
    EXPECT_FALSE(agentServesWithin(std::chrono::milliseconds(300)));
    squatter.end();
    EXPECT_TRUE(agentServesWithin(std::chrono::seconds(5)));
}

}  // namespace

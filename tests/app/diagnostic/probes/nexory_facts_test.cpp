// The programs and services probe on a machine with the real agent running
// and the real updater registered and stopped.
#include "app/diagnostic/probes/nexory_facts.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "common/names/names.h"
#include "platform/processes/process.h"
#include "support/test_pki.h"
#include "support/update_packages.h"
#include "tests/agent/service/agent_service_fixture.h"
#include "tests/app/diagnostic/probe_test_support.h"

namespace {

using namespace diagnostic_tests;
namespace ts = testing_support;
namespace names = torva::nexory::names;

// Ends in a backslash because program names are appended to it directly.
const std::string installFolder = "C:\\Program Files\\TORVA\\Nexory\\";

// Sets up three programs in three different conditions: the agent runs as a service, the updater
// is registered but not started, and the application is a plain file with another publisher's
// signature. Tests start from that state and change one part of it at a time.
class NexoryFacts : public agent_testing::AgentMachineTest {
protected:
    void SetUp() override {
        AgentMachineTest::SetUp();
        // A signature is reported as valid only if its chain ends in a root the machine accepts,
        // so the test roots have to be installed before any facts are read.
        ts::trustTestRoots();
        service_ = runAgent();
        install(ts::buildDir() / "TorvaNexoryUpdater", installFolder + names::updaterProgram);
        auto manager = platform::openServiceManager(platform::svc::managerAllAccess);
        ASSERT_TRUE(manager);
        platform::ServiceConfig updater;
        updater.name = names::updaterService;
        // The path contains a space, so it is quoted to keep Windows from taking the part before
        // the space as the program.
        updater.binaryPath = "\"" + installFolder + names::updaterProgram + "\"";
        updater.account = "LocalSystem";
        updater.startType = platform::svc::demandStart;
        ASSERT_TRUE(platform::createService(*manager, updater));
        // The desktop application, signed by another publisher.
        ts::writeHostFile(machine.host(installFolder + names::applicationProgram), ts::textOf(ts::imageWithVersion(1, 0, 64, 3)));
        // Signing comes after the file is written, because the signature covers the file's
        // contents.
        ASSERT_TRUE(ts::signWithTestSigner(machine.host(installFolder + names::applicationProgram), "foreign-signer"));
        // The pipe name decides which build's services the probe asks about, as the end of
        // AStoppedAgentAndAMissingService shows.
        env.options.agentPipe = names::agentPipe;
    }

    // Reads everything again into a new section, so a test can change the machine between two
    // calls and compare the results.
    juce::var facts() {
        d::Section fresh;
        d::platform::nexoryFacts(env, fresh);
        const std::lock_guard guard(fresh.lock);
        return fresh.data.clone();
    }

    // The agent's service as returned by runAgent(), kept so that a test can stop and delete it.
    platform::ServiceHandle service_;
    d::Env env;
};

TEST_F(NexoryFacts, ProgramsSignaturesAndServiceStates) {
    const juce::var data = facts();
    // File versions have four parts, so the program's version needs a closing ".0" to match.
    const std::string version = std::string(names::version) + ".0";
    EXPECT_TRUE(static_cast<bool>(data["app"]["present"]));
    EXPECT_EQ(d::textOf(data["app"]["version"]), "1.0.64.3");
    EXPECT_TRUE(data["app"]["running"].isBool());  // by name only: any program of that name counts
    EXPECT_EQ(d::textOf(data["app"]["signature"]), "other-publisher");
    // The application is not a service, so it has no state at all, rather than "not-installed".
    EXPECT_FALSE(data["app"].getDynamicObject()->hasProperty("state"));

    EXPECT_EQ(jsonOf(data["agent"]), "{\"present\": true, \"version\": \"" + version +
                                         "\", \"running\": true, \"signature\": \"valid\", \"state\": \"running\", "
                                         "\"lastExit\": 0, \"startType\": \"automatic\"}");
    const juce::var updater = data["service"];
    EXPECT_EQ(d::textOf(updater["version"]), version);
    EXPECT_EQ(d::textOf(updater["signature"]), "valid");
    EXPECT_EQ(d::textOf(updater["state"]), "stopped");
    // The number may be stored as either integer type, and its value depends on the service's
    // history, so only its being an integer is checked.
    EXPECT_TRUE(updater["lastExit"].isInt() || updater["lastExit"].isInt64());
    EXPECT_EQ(d::textOf(updater["startType"]), "manual");
}

TEST_F(NexoryFacts, AStoppedAgentAndAMissingService) {
    // The process id is taken while the service still runs, because the wait further down needs it
    // after the stop.
    const auto running = platform::queryServiceStatusEx(service_);
    ASSERT_TRUE(running);
    ASSERT_TRUE(platform::controlService(service_, platform::svc::controlStop));
    // A stop request returns before the service has ended, so the test waits for the stopped state
    // before reading the facts.
    ASSERT_EQ(waitForState(service_, platform::svc::stopped).currentState, platform::svc::stopped);
    EXPECT_EQ(d::textOf(facts()["agent"]["state"]), "stopped");
    // A service whose process still runs is only marked for deletion.
    for (int i = 0; i < 500 && platform::processAlive(running->processId); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    ASSERT_EQ(platform::deleteService(service_), 0u);
    const juce::var agent = facts()["agent"];
    // Program file and service are looked up separately: deleting the service leaves the file
    // present, and only the members that come from the service disappear.
    EXPECT_TRUE(static_cast<bool>(agent["present"]));
    EXPECT_EQ(d::textOf(agent["state"]), "not-installed");
    EXPECT_FALSE(agent.getDynamicObject()->hasProperty("lastExit"));
    EXPECT_FALSE(agent.getDynamicObject()->hasProperty("startType"));

    // The release build asks for the release services, which this machine has not.
    env.options.agentPipe = "store.torva.nexory.agent";
    // The updater is still registered under this build's name, so "not-installed" can only come
    // from the changed pipe name.
    EXPECT_EQ(d::textOf(facts()["service"]["state"]), "not-installed");
}

TEST_F(NexoryFacts, MissingProgramsAndASubstituteRoot) {
    ASSERT_EQ(platform::deleteFile(installFolder + names::applicationProgram), 0u);
    // For a missing file, present is the only member written; version, running and signature are
    // left out.
    EXPECT_EQ(jsonOf(facts()["app"]), "{\"present\": false}");

    ts::writeHostFile(machine.host("C:\\Cases\\Nexory\\Program Files\\TORVA\\Nexory\\TorvaNexoryAgent.exe"),
                      ts::textOf(ts::imageWithVersion(1, 0, 9)));
    env.options.substituteRoot = d::File("C:\\Cases\\Nexory");
    const juce::var data = facts();
    // Under a substitute root only the file facts are given. The agent running on this machine
    // must not leak into the record, so running, signature and state are missing.
    EXPECT_EQ(jsonOf(data["agent"]), "{\"present\": true, \"version\": \"1.0.9.0\"}");
    // The updater is installed on the machine but not below the substitute root, and only the root
    // counts.
    EXPECT_EQ(jsonOf(data["service"]), "{\"present\": false}");
}

}  // namespace

#pragma once
// A machine with its own service manager, the agent program (or a double of
// it) installed where the setup package puts it, and a way to act as another
// account.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/names/names.h"
#include "platform/pipes/local_pipe.h"
#include "platform/base/machine.h"
#include "platform/services/service_manager.h"
#include "support/as_account.h"
#include "support/service_machine.h"
#include "support/temp_machine.h"

namespace agent_testing {

inline constexpr const char* agentService = torva::nexory::names::agentService;
inline constexpr const char* agentAccount = torva::nexory::names::agentAccount;
inline constexpr const char* agentPipe = torva::nexory::names::agentPipePath;
inline constexpr const char* installedAgent = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexoryAgent.exe";

inline std::filesystem::path agentProgram() { return testing_support::buildDir() / "TorvaNexoryAgent"; }
inline std::filesystem::path agentDouble() { return testing_support::buildDir() / "test-programs" / "agent_double"; }

class AgentMachineTest : public testing_support::ServiceMachineTest {
protected:
    void SetUp() override {
        // Its users reach the machine (a temporary root starts private).
        std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
        ServiceMachineTest::SetUp();
    }

    // Copies a built program into the machine under a Windows path.
    void install(const std::filesystem::path& program, const std::string& winPath) {
        const auto target = machine.host(winPath);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(program, target, std::filesystem::copy_options::overwrite_existing);
    }

    // Registers the agent's service (automatic start, its virtual account
    // unless another is given) for the program installed at winPath.
    platform::ServiceHandle registerAgent(const std::string& winPath = installedAgent,
                                          const std::string& account = agentAccount) {
        auto manager = platform::openServiceManager(platform::svc::managerAllAccess);
        EXPECT_TRUE(manager) << manager.error();
        if (!manager) return {};
        platform::ServiceConfig config;
        config.name = agentService;
        config.displayName = "Harbelle Nexory";
        config.binaryPath = "\"" + winPath + "\"";
        config.account = account;
        config.startType = platform::svc::autoStart;
        auto service = platform::createService(*manager, config);
        EXPECT_TRUE(service) << service.error();
        return service ? *service : platform::ServiceHandle{};
    }

    // The real agent, installed, registered and running.
    platform::ServiceHandle runAgent() {
        install(agentProgram(), installedAgent);
        auto service = registerAgent();
        EXPECT_EQ(platform::startService(service), platform::winerr::success);
        EXPECT_EQ(waitForState(service, platform::svc::running).currentState, platform::svc::running);
        waitForPipe();
        return service;
    }

    // Starts a stopped service again, retrying while its last process, which
    // may still be leaving after it reported STOPPED, keeps it running.
    static platform::WinCode startAgain(const platform::ServiceHandle& service,
                                        const std::vector<std::string>& arguments = {}) {
        platform::WinCode started = platform::winerr::serviceAlreadyRunning;
        for (int i = 0; i < 250 && started == platform::winerr::serviceAlreadyRunning; ++i) {
            started = platform::startService(service, arguments);
            if (started == platform::winerr::serviceAlreadyRunning) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return started;
    }

    // Waits until someone listens on the agent's pipe.
    static void waitForPipe(std::chrono::milliseconds within = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (platform::connectPipe(agentPipe).ok()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "nobody serves the agent's pipe";
    }
};

}  // namespace agent_testing

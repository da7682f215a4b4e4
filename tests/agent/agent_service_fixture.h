#pragma once
// A machine with its own service manager, the agent program (or a double of
// it) installed where the setup package puts it, and a way to act as another
// account.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/accounts.h"
#include "platform/local_pipe.h"
#include "platform/machine.h"
#include "platform/service_manager.h"
#include "support/temp_machine.h"

namespace agent_testing {

inline constexpr const char* agentService = "TorvaNexoryTestAgent";
inline constexpr const char* agentAccount = "NT SERVICE\\TorvaNexoryTestAgent";
inline constexpr const char* agentPipe = "\\\\.\\pipe\\store.torva.nexory.localtest.agent";
inline constexpr const char* installedAgent = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexoryAgent.exe";

inline std::filesystem::path agentProgram() { return testing_support::buildDir() / "TorvaNexoryAgent"; }
inline std::filesystem::path agentDouble() { return testing_support::buildDir() / "test-programs" / "agent_double"; }

class AgentMachineTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        if (const char* old = std::getenv(platform::accountVariable)) previousAccount_ = old;
        // The test acts as the machine's administrator unless it says otherwise.
        ::setenv(platform::accountVariable, "LocalSystem", 1);
        // Its users reach the machine (a temporary root starts private).
        std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
        platform::BrokerOptions options;
        options.startTimeout = std::chrono::seconds(5);
        options.controlTimeout = std::chrono::seconds(5);
        ASSERT_EQ(platform::startServiceManager(options), platform::winerr::success);
    }

    void TearDown() override {
        ::setenv(platform::accountVariable, "LocalSystem", 1);
        EXPECT_EQ(platform::shutdownServiceManager(), platform::winerr::success);
        if (previousAccount_.empty())
            ::unsetenv(platform::accountVariable);
        else
            ::setenv(platform::accountVariable, previousAccount_.c_str(), 1);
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

    // Polls the state every 20 ms; the last status seen.
    platform::ServiceStatus waitForState(const platform::ServiceHandle& service, std::uint32_t state,
                                         std::chrono::milliseconds within = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        platform::ServiceStatus last;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto s = platform::queryServiceStatus(service)) {
                last = *s;
                if (s->currentState == state) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return last;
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

    // Runs `work` as `account`: as root in a child process switched to the
    // account's uid; otherwise by declaring the account, which the broker
    // believes from its own uid. Returns what `work` returned.
    platform::WinCode asAccount(const std::string& account, const std::function<platform::WinCode()>& work) {
        if (!platform::accountsUseRealUids()) {
            ::setenv(platform::accountVariable, account.c_str(), 1);
            const platform::WinCode code = work();
            ::setenv(platform::accountVariable, "LocalSystem", 1);
            return code;
        }
        const auto a = platform::lookupAccountName(account);
        if (!a) return a.error();
        const auto uid = platform::posixUidOf(*a);
        int result[2];
        if (!uid || ::pipe(result) != 0) return platform::winerr::generalFailure;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(result[0]);
            ::setenv(platform::accountVariable, account.c_str(), 1);
            platform::WinCode code = platform::winerr::privilegeNotHeld;
            if (::setgid(*uid) == 0 && ::setuid(*uid) == 0) code = work();
            if (::write(result[1], &code, sizeof code) != sizeof code) ::_exit(2);
            ::_exit(0);
        }
        ::close(result[1]);
        platform::WinCode code = platform::winerr::generalFailure;
        if (::read(result[0], &code, sizeof code) != sizeof code) code = platform::winerr::generalFailure;
        ::close(result[0]);
        ::waitpid(child, nullptr, 0);
        return code;
    }

private:
    std::string previousAccount_;
};

}  // namespace agent_testing

#pragma once
// A machine with its own service manager broker, a copy of the test service
// inside it, and a way to act as another account.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/accounts.h"
#include "platform/machine.h"
#include "platform/service_manager.h"
#include "support/temp_machine.h"

namespace scm_testing {

inline constexpr const char* serviceProgram = "C:\\Program Files\\Harbelle Nexory\\ScmTestService.exe";

class ServiceManagerTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        if (const char* old = std::getenv(platform::accountVariable)) previousAccount_ = old;
        // The test itself is an administrator of the machine.
        ::setenv(platform::accountVariable, "LocalSystem", 1);
        const auto target = machine.host(serviceProgram);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(testing_support::buildDir() / "test-programs" / "scm-test-service", target);
        platform::BrokerOptions options;
        options.startTimeout = std::chrono::milliseconds(1500);
        options.controlTimeout = std::chrono::milliseconds(1500);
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

    platform::ServiceManagerHandle manager() {
        auto m = platform::openServiceManager(platform::svc::managerAllAccess);
        EXPECT_TRUE(m) << m.error();
        return m ? *m : platform::ServiceManagerHandle{};
    }

    platform::ServiceConfig config(const std::string& name, const std::string& account = "NT SERVICE\\TorvaNexoryTestAgent") {
        platform::ServiceConfig c;
        c.name = name;
        c.displayName = "Test " + name;
        c.binaryPath = std::string("\"") + serviceProgram + "\"";
        c.account = account;
        return c;
    }

    platform::ServiceHandle create(const std::string& name, const std::string& account = "NT SERVICE\\TorvaNexoryTestAgent") {
        auto s = platform::createService(manager(), config(name, account));
        EXPECT_TRUE(s) << s.error();
        return s ? *s : platform::ServiceHandle{};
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
            ::unsetenv(platform::accountVariable);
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

}  // namespace scm_testing

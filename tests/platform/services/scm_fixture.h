/*
 * Puts the service program into the machine's root before the base fixture's SetUp runs, then
 * gives tests full-access handles to the manager and to services made from that program. create()
 * builds on manager() and config(), so each call opens a new manager handle. A failed open or
 * create is recorded as a test failure and yields an empty handle.
 */
#pragma once
// A machine with its own service manager broker, a copy of the test service
// inside it, and a way to act as another account.
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/names/names.h"
#include "platform/base/machine.h"
#include "platform/services/service_manager.h"
#include "support/as_account.h"
#include "support/install_folders.h"
#include "support/service_machine.h"

namespace scm_testing {

inline const std::string serviceProgram = testing_support::installFolder + "\\ScmTestService.exe";

class ServiceManagerTest : public testing_support::ServiceMachineTest {
protected:
    ServiceManagerTest() : ServiceMachineTest(std::chrono::milliseconds(1500)) {}

    void SetUp() override {
        const auto target = machine.host(serviceProgram);
        std::filesystem::create_directories(target.parent_path());
        // Without copy options this throws when the target exists, so each test needs a root that
        // holds no copy yet.
        std::filesystem::copy_file(testing_support::buildDir() / "test-programs" / "scm-test-service", target);
        ServiceMachineTest::SetUp();
    }

    platform::ServiceManagerHandle manager() {
        auto m = platform::openServiceManager(platform::svc::managerAllAccess);
        EXPECT_TRUE(m) << m.error();
        return m ? *m : platform::ServiceManagerHandle{};
    }

    platform::ServiceConfig config(const std::string& name, const std::string& account = torva::nexory::names::agentAccount) {
        platform::ServiceConfig c;
        c.name = name;
        c.displayName = "Test " + name;
        // The quotes end the program path, so a test may append arguments behind them, as ScmLate
        // does.
        c.binaryPath = std::string("\"") + serviceProgram + "\"";
        c.account = account;
        return c;
    }

    platform::ServiceHandle create(const std::string& name, const std::string& account = torva::nexory::names::agentAccount) {
        auto s = platform::createService(manager(), config(name, account));
        EXPECT_TRUE(s) << s.error();
        return s ? *s : platform::ServiceHandle{};
    }
};

}  // namespace scm_testing

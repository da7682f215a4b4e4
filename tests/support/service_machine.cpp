/*
 * Runs each test of the fixture between the start of a service manager broker and its shutdown,
 * with the account held from before the start until after the shutdown. States are awaited by
 * polling.
 */
#include "support/service_machine.h"

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/machine_standin.h"

namespace testing_support {

void ServiceMachineTest::SetUp() {
    administrator_.emplace("LocalSystem");
    ASSERT_EQ(platform::startServiceManager(brokerOptions_), platform::winerr::success);
}

void ServiceMachineTest::TearDown() {
    // Whatever the test declared, the administrator ends the broker.
    ::setenv(platform::accountVariable, "LocalSystem", 1);
    EXPECT_EQ(platform::shutdownServiceManager(), platform::winerr::success);
    administrator_.reset();
}

platform::ServiceStatus ServiceMachineTest::waitForState(const platform::ServiceHandle& service, std::uint32_t state,
                                                         std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    platform::ServiceStatus last;
    while (std::chrono::steady_clock::now() < deadline) {
        // A failed query does not end the wait. The caller gets the last status read, or a default
        // one if no query succeeded, so it must check the state itself.
        if (auto s = platform::queryServiceStatus(service)) {
            last = *s;
            if (s->currentState == state) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return last;
}

}  // namespace testing_support

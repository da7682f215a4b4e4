#pragma once
// A machine with its own service manager broker for one test, the test
// acting as the machine's administrator (LocalSystem) unless it says
// otherwise.
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/services/service_manager.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace testing_support {

class ServiceMachineTest : public MachineTest {
protected:
    // The broker waits this long for a service to start or to answer a control.
    explicit ServiceMachineTest(std::chrono::milliseconds brokerTimeout = std::chrono::seconds(5)) {
        brokerOptions_.startTimeout = brokerTimeout;
        brokerOptions_.controlTimeout = brokerTimeout;
    }

    void SetUp() override;
    void TearDown() override;

    // Polls the state every 20 ms; the last status seen.
    static platform::ServiceStatus waitForState(const platform::ServiceHandle& service, std::uint32_t state,
                                                std::chrono::milliseconds within = std::chrono::seconds(10));

    // What the broker of SetUp is started with; a fixture may change it first.
    platform::BrokerOptions brokerOptions_;

private:
    std::optional<ScopedAccount> administrator_;
};

}  // namespace testing_support

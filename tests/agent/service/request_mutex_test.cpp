// Which requests wait for the request mutex and which do not.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "agent/base/agent_files.h"
#include "agent/log/agent_log_line.h"
#include "agent/pipe/process_snapshot.h"
#include "agent/service/request_dispatcher.h"
#include "tests/agent/agent_test_support.h"
#include "platform/files/files.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;
using namespace agent_testing;
namespace counting = torva::nexory::usage;
using namespace std::chrono_literals;

// Runs requests against one shared DispatchContext from other threads while the test thread itself
// holds the request mutex. Whether a future is ready or still times out then tells if that request
// needed the mutex.
class RequestMutexTest : public testing_support::MachineTest {
protected:
    RequestMutexTest() {
        context.service = std::make_shared<AgentService>();
        context.hosts = std::make_shared<HostRegistry>(hostsFilePath(), processCreationTime);
        context.usage = std::make_shared<counting::Counter>(usageCountsPath(), nullptr, false, nullptr);
    }
    // std::launch::async starts the request on its own thread at once. A deferred task would
    // report std::future_status::deferred from wait_for, neither of the two states the tests
    // compare with. The payload is moved into the closure because the parameter is gone when the
    // thread reads it, while context is used through this, so the fixture must outlive the future.
    std::future<Reply> sendAsync(MessageType type, tvrc::Bytes payload, PeerRole role = PeerRole::nexory) {
        return std::async(std::launch::async, [this, type, payload = std::move(payload), role] {
            return dispatchRequest(context, type, payload, role, peerOf("C:\\Nexory\\TorvaNexory.exe"));
        });
    }
    DispatchContext context;
};

TEST_F(RequestMutexTest, EveryRequestButTheUsageQueryWaitsForTheMutex) {
    std::unique_lock held(context.requestMutex);  // a slow request in progress
    std::vector<std::future<Reply>> waiting;
    waiting.push_back(sendAsync(MessageType::hostQuery, {}));
    waiting.push_back(sendAsync(MessageType::catalogQuery, tvrc::catalogQueryPayload(0)));
    waiting.push_back(sendAsync(MessageType::accountStatus, {}));
    waiting.push_back(sendAsync(MessageType::updateQuery, productQueryPayload("synth", "1.0"), PeerRole::host));
    waiting.push_back(sendAsync(MessageType::agentLog, {}));  // logs its answer under the mutex

    auto usage = sendAsync(MessageType::usageQuery, bytesOf("usage/1 read -"));
    ASSERT_EQ(usage.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(usage.get().status, ReplyStatus::ok);

    // The waits run one after the other, so the fifth request has stayed blocked for at least 500
    // ms. A request refused early, before reaching the mutex, would show up here as ready.
    for (auto& request : waiting) EXPECT_EQ(request.wait_for(100ms), std::future_status::timeout);
    held.unlock();
    for (auto& request : waiting) EXPECT_EQ(request.wait_for(5s), std::future_status::ready);
}

TEST_F(RequestMutexTest, TheAgentLogIsReadWithoutTheMutex) {
    const std::string before = agentLogLine("https", 8, "BEFORE", 0, -1, "", "");
    const std::string after = agentLogLine("https", 8, "AFTER", 0, -1, "", "");
    ASSERT_EQ(platform::createFolders(agentLogsFolder()), platform::winerr::success);
    ASSERT_EQ(platform::appendToFile(agentLogsFolder() + "\\agent.log", before + "\n"), platform::winerr::success);

    std::unique_lock held(context.requestMutex);
    auto request = sendAsync(MessageType::agentLog, {});
    // The tail is read while the mutex is held: a line written meanwhile is
    // not part of the answer.
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(platform::appendToFile(agentLogsFolder() + "\\agent.log", after + "\n"), platform::winerr::success);
    held.unlock();
    ASSERT_EQ(request.wait_for(5s), std::future_status::ready);
    // The exact comparison shuts out the AFTER line and also the line this request logs about its
    // own answer.
    EXPECT_EQ(textOf(request.get().payload), before + "\n");
}

}  // namespace

#pragma once
// The agent's request entry with a real vault and the store double: requests
// of the desktop application, a shiftable account clock and steady clock,
// and the log written to "agent.log" as the agent writes it.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "agent/account/account_session.h"
#include "agent/base/agent_files.h"
#include "agent/https/server_clock.h"
#include "agent/log/agent_log.h"
#include "agent/service/agent_service.h"
#include "agent/store/machine_id.h"
#include "agent/service/request_dispatcher.h"
#include "agent/store/store_config.h"
#include "support/install_folders.h"
#include "tests/agent/agent_test_support.h"
#include "platform/files/files.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "tests/agent/vault/vault_test_support.h"

namespace account_testing {

using namespace torva::nexory;

inline std::string thisMachine() { return tvlic::machineId().toStdString(); }

class AccountTest : public testing_support::MachineTest {
protected:
    AccountTest() {
        setAgentLogObserver([](const std::string& line) { appendAgentLog(line); });
        startAgent();
        store.addAccount(account);
    }
    ~AccountTest() override {
        context.reset();
        setAgentLogObserver({});
    }

    // A new service state on the same machine, as after an agent restart.
    void startAgent() {
        context.reset();
        context = std::make_unique<DispatchContext>();
        auto config = nexoryAccountConfig();
        // Held still, so that a test decides every second that passes.
        config.clock = [this] { return baseTime + clockShift; };
        AgentServiceSettings settings;
        settings.accountSession = makeAccountSession(config, hardwareAccountStore(accountRecordName()), accountKeys());
        settings.steadyClock = [this] { return std::chrono::steady_clock::now() + steadyShift; };
        settings.taskFinished = [this] {
            std::lock_guard lock(tasksMutex);
            ++tasksFinished;
            taskDone.notify_all();
        };
        context->service = std::make_shared<AgentService>(std::move(settings));
    }

    Reply send(MessageType type, std::span<const std::uint8_t> payload = {}) {
        return dispatchRequest(*context, type, payload, PeerRole::nexory,
                               agent_testing::peerOf(testing_support::installFolder + "\\Harbelle Nexory.exe"));
    }
    Reply signIn(const std::string& email, const std::string& password) {
        const auto payload = tvrc::loginPayload(email, password);
        return send(MessageType::accountLogin, payload);
    }
    Reply signIn() { return signIn(account.email, account.password); }
    // Repeats a task request until it stops answering "EN_COURS".
    Reply settled(MessageType type, std::span<const std::uint8_t> payload = {}) {
        for (int i = 0; i < 500; ++i) {
            Reply reply = send(type, payload);
            if (reply.status != ReplyStatus::pending) return reply;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return send(type, payload);
    }
    // Background tasks (short tokens, links) that have their result so far.
    std::size_t finishedTasks() {
        std::lock_guard lock(tasksMutex);
        return tasksFinished;
    }
    // Waits until `count` tasks have their result (at most ten seconds).
    bool waitForFinishedTasks(std::size_t count) {
        std::unique_lock lock(tasksMutex);
        return taskDone.wait_for(lock, std::chrono::seconds(10), [&] { return tasksFinished >= count; });
    }
    std::string agentLogText() {
        const auto text = platform::readTextFile(agentLogsFolder() + "\\agent.log", 1 << 20);
        return text.ok() ? *text : std::string();
    }
    std::size_t requestsTo(const std::string& path) {
        std::size_t n = 0;
        for (const auto& r : store.requests()) n += r.path == path;
        return n;
    }

    vault_testing::ScopedAccount asAgent{vault_testing::agentAccount};
    testing_support::StoreDouble store;
    testing_support::StoreAccount account;
    const std::int64_t baseTime = serverTime();
    std::int64_t clockShift = 0;
    std::chrono::seconds steadyShift{0};
    std::mutex tasksMutex;
    std::condition_variable taskDone;
    std::size_t tasksFinished = 0;
    std::unique_ptr<DispatchContext> context;
};

inline constexpr const char* accountPath = "/api/nexory/account";

}  // namespace account_testing

#pragma once
// One stand-in machine with the real agent running under the service
// manager, shared by the agent benchmarks.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "app/core/agent_request.h"
#include "common/names/names.h"
#include "platform/base/machine_standin.h"
#include "platform/services/service_manager.h"
#include "support/temp_machine.h"

namespace agent_bench {

class AgentMachine {
public:
    // `agentProgram`: the agent's host file to install, the build's by default.
    explicit AgentMachine(std::filesystem::path agentProgram = testing_support::buildDir() / "TorvaNexoryAgent") {
        namespace fs = std::filesystem;
        namespace svc = platform::svc;
        using torva::nexory::MessageType;
        using torva::nexory::ReplyStatus;
        ::setenv(platform::accountVariable, "LocalSystem", 1);
        fs::permissions(machine_.root(), fs::perms(0755));
        platform::startServiceManager({});
        const std::string program = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexoryAgent.exe";
        const auto target = machine_.host(program);
        fs::create_directories(target.parent_path());
        fs::copy_file(agentProgram, target, fs::copy_options::overwrite_existing);
        auto manager = platform::openServiceManager(svc::managerAllAccess);
        platform::ServiceConfig config;
        config.name = torva::nexory::names::agentService;
        config.binaryPath = "\"" + program + "\"";
        config.account = torva::nexory::names::agentAccount;
        config.startType = svc::autoStart;
        auto service = platform::createService(*manager, config);
        platform::startService(*service);
        for (int i = 0; i < 500 && torva::nexory::agentRequest(MessageType::hello, {}, 200).status != ReplyStatus::ok;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (const auto status = platform::queryServiceStatusEx(*service)) pid_ = status->processId;
    }
    ~AgentMachine() { platform::shutdownServiceManager(); }
    AgentMachine(const AgentMachine&) = delete;
    AgentMachine& operator=(const AgentMachine&) = delete;

    // The host path of a Windows path inside the machine.
    std::filesystem::path host(const std::string& winPath) const { return machine_.host(winPath); }

    // The agent's process id, 0 when it did not start.
    std::uint32_t agentPid() const { return pid_; }

private:
    testing_support::TempMachine machine_;
    std::uint32_t pid_ = 0;
};

}  // namespace agent_bench

#pragma once
// Shared pieces of the usage statistics' tests: a fresh machine with the
// user's two usage folders, a sender made over them with a fixed random
// source and a captured log, and the facts of a minute tick.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/reports/usage/usage_ids.h"
#include "app/reports/usage/usage_sender.h"
#include "common/usage/usage_counts.h"
#include "support/log_lines.h"
#include "support/temp_machine.h"

namespace usage_testing {

using namespace torva::nexory;
using namespace torva::nexory::usage;

inline constexpr const char* dataFolder = "C:\\Users\\ada\\AppData\\Roaming\\Harbelle Nexory";
inline constexpr const char* privacyFolder = "C:\\Users\\ada\\AppData\\Local\\TORVA\\Nexory\\Privacy";
inline constexpr const char* adaEmail = "ada@example.test";
inline constexpr std::int64_t march20noon = 1774008000;  // 2026-03-20T12:00:00Z
inline constexpr std::int64_t day = 86400;

inline std::string ada() { return accountId(adaEmail); }

using LogLines = testing_support::LogLines;

// What the scripted agent counted: the agent's day and its counts text.
struct AgentScript {
    std::mutex mutex;
    std::vector<std::string> commands;
    std::string agentDay;
    std::string countLines;
    bool answers = true;
};

class UsageMachine : public testing_support::MachineTest {
protected:
    std::string dataPath(const std::string& name) const { return std::string(dataFolder) + "\\" + name; }
    std::string privacyPath(const std::string& name) const { return std::string(privacyFolder) + "\\" + name; }
    std::string read(const std::string& winPath) const {
        const auto host = machine.host(winPath);
        return std::filesystem::exists(host) ? testing_support::readHostFile(host) : std::string();
    }
    bool exists(const std::string& winPath) const { return std::filesystem::exists(machine.host(winPath)); }
    void write(const std::string& winPath, const std::string& text) const {
        testing_support::writeHostFile(machine.host(winPath), text);
    }

    std::shared_ptr<Sender> makeSender(const std::string& serverBase = "https://store.nexory.localtest",
                                       std::function<supportsend::Answer(const supporthttp::Request&, const std::atomic<bool>*)> post = {}) {
        SenderSetup setup;
        setup.dataFolder = dataFolder;
        setup.privacyFolder = privacyFolder;
        setup.serverBase = serverBase;
        setup.log = [log = log](const std::string& line) { log->add(line); };
        setup.random = [](std::int64_t) { return std::int64_t{0}; };
        setup.post = std::move(post);
        return Sender::make(std::move(setup));
    }

    // A tick of ada signed in with a current agent; the agent's counts come
    // from `agent`, its token is for ada.
    Tick tick(bool inService = true) {
        Tick t;
        t.inService = inService;
        t.signedIn = true;
        t.accountId = ada();
        t.agentOk = true;
        t.agentVersion = "1.0.64";
        t.profile = "production";
        t.osVersion = "10.0.22631";
        t.arch = "x86_64";
        t.language = "fr";
        auto script = agent;
        t.agentCounts = [script](const std::string& command) {
            std::lock_guard lock(script->mutex);
            script->commands.push_back(command);
            AgentAnswer answer;
            if (!script->answers) return answer;
            answer.status = 2;
            if (command != "usage/1 clear") answer.text = "usage/1 " + script->agentDay + "\n" + script->countLines;
            return answer;
        };
        t.agentToken = [tokens = tokens](const std::atomic<bool>*) {
            ++*tokens;
            TokenAnswer answer;
            answer.status = 0;
            answer.token = "usage-token.1";
            answer.account = adaEmail;
            return answer;
        };
        return t;
    }

    // The sender in service with ada known, her answer given when `yes` is set.
    void signIn(Sender& sender, std::optional<bool> yes = std::nullopt, std::int64_t now = march20noon) {
        sender.setInService(true, questionWordVersions());
        sender.setAccount(true, ada(), true);
        if (yes) ASSERT_TRUE(sender.answer(*yes, "fr", now));
    }

    std::shared_ptr<LogLines> log = std::make_shared<LogLines>();
    std::shared_ptr<AgentScript> agent = std::make_shared<AgentScript>();
    std::shared_ptr<std::atomic<int>> tokens = std::make_shared<std::atomic<int>>(0);
};

}  // namespace usage_testing

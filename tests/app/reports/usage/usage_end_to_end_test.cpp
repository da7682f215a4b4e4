// Usage statistics end to end, without a window: the real agent under the
// service manager gives the usage token and its counts, the store double
// takes consents and day batches over HTTPS, and a maker-signed
// "TorvaNexory.exe" runs the application's usage side as the interactive
// user on a clock each step sets: yesterday's use goes in one batch, the
// store's 409, 410 and USAGE_CONSENT_MISSING have their effects, and the
// shutdown writes what was counted.

#include <gtest/gtest.h>

#include <sstream>

#include <juce_core/juce_core.h>

#include "app/reports/usage/usage_consent.h"
#include "app/reports/usage/usage_store_files.h"
#include "common/usage/usage_counts.h"
#include "platform/files/files.h"
#include "platform/security/accounts.h"
#include "platform/security/profile_folders.h"
#include "platform/security/security_standin.h"
#include "support/store_double.h"
#include "support/test_pki.h"
#include "tests/agent/service/agent_service_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace torva::nexory;
namespace nu = torva::nexory::usage;

constexpr const char* desktopProgram = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe";
constexpr const char* dataFolder = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory";
constexpr const char* programLog = "C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log";

class UsageEndToEnd : public agent_testing::AgentMachineTest {
protected:
    void SetUp() override {
        AgentMachineTest::SetUp();
        testing_support::trustTestRoots();
        const auto alice = platform::addInteractiveUser("alice");
        ASSERT_TRUE(alice);
        // Her profile, as her first logon makes it.
        ASSERT_EQ(platform::prepareProfile(*alice), platform::winerr::success);
        store.addAccount(account);
        install(testing_support::buildDir() / "test-programs" / "usage_client", desktopProgram);
        ASSERT_TRUE(testing_support::signWithTestSigner(machine.host(desktopProgram), "maker-signer"));
        service = runAgent();
        // A fixed moment of today, and the same hour yesterday.
        const std::int64_t realNow = juce::Time::currentTimeMillis() / 1000;
        today = realNow - realNow % 86400 + 43200;
        yesterday = today - 86400;
    }

    std::vector<juce::var> run(const std::vector<std::string>& steps) {
        const std::string output =
            testing_support::runProgramAs("alice", machine.host(desktopProgram).string(), steps, std::chrono::seconds(120));
        std::vector<juce::var> answers;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) answers.push_back(juce::JSON::parse(juce::String::fromUTF8(line.c_str())));
        return answers;
    }
    static juce::var step(const std::vector<juce::var>& answers, const char* name, int nth = 0) {
        for (const auto& a : answers)
            if (a["step"].toString() == name && nth-- == 0) return a;
        ADD_FAILURE() << "no answer to " << name;
        return {};
    }
    static int count(const std::vector<juce::var>& answers, const char* name) {
        return static_cast<int>(std::count_if(answers.begin(), answers.end(), [&](const juce::var& a) { return a["step"].toString() == name; }));
    }
    static std::string at(std::int64_t seconds) { return std::to_string(seconds); }

    juce::var received() { return juce::JSON::parse(juce::String(store.control("GET", "/usage"))); }
    std::string file(const std::string& name) {
        const auto host = machine.host(std::string(dataFolder) + "\\" + name);
        return fs::exists(host) ? testing_support::readHostFile(host) : std::string();
    }
    bool fileExists(const std::string& name) { return fs::exists(machine.host(std::string(dataFolder) + "\\" + name)); }
    std::string log() { return testing_support::readHostFile(machine.host(programLog)); }

    testing_support::StoreDouble store;
    testing_support::StoreAccount account;
    platform::ServiceHandle service;
    std::int64_t today = 0;
    std::int64_t yesterday = 0;
};

TEST_F(UsageEndToEnd, YesterdaysUseGoesInOneBatchAndTheStoresVerdictsHaveTheirEffects) {
    // Yesterday's use, sent by the first tick of today on the anonymous
    // circuit; then a yes, told to the store with the agent's token.
    const auto first = run({"login", account.email, account.password, "start", "sign-in", "clock", at(yesterday), "screen",
                            "library", "screen", "home", "clock", at(today), "tick", "answer", "yes", "clock",
                            at(today + 60), "tick", "stop"});
    ASSERT_EQ(static_cast<int>(step(first, "login")["status"]), 0) << log();
    EXPECT_EQ(step(first, "sign-in")["account"].toString().toStdString(), account.email);
    EXPECT_TRUE(static_cast<bool>(step(first, "tick")["ended"]));
    juce::var held = received();
    ASSERT_EQ(held["batches"].size(), 1) << log();
    const juce::var batch = held["batches"][0];
    EXPECT_EQ(static_cast<int>(batch["v"]), 1);
    ASSERT_EQ(batch["days"].size(), 1);
    EXPECT_EQ(batch["days"][0]["day"].toString().toStdString(), ::usage::formatDay(yesterday));
    EXPECT_EQ(batch["days"][0]["screens"].size(), 2);
    EXPECT_EQ(static_cast<int>(batch["days"][0]["nexory"]["launches"]), 1);
    EXPECT_EQ(batch["machine"]["language"].toString(), "en");
    EXPECT_EQ(batch["nexory"]["agentVersion"].toString(), juce::String(names::version));
    // This build's store is not the production store: its batches say so, as its update reports do.
    EXPECT_EQ(batch["nexory"]["profile"].toString(), "staging");
    // (The pseudonym went with the anonymous circuit's data when the yes moved the counts to the account.)
    EXPECT_FALSE(fileExists("usage-id-anonymous"));
    ASSERT_EQ(held["consents"].size(), 1) << log();
    EXPECT_EQ(held["consents"][0]["choice"].toString(), "yes");
    EXPECT_EQ(held["consents"][0]["lang"].toString(), "en");
    EXPECT_TRUE(held["consents"][0]["token"].toString().isNotEmpty());  // handed out by the agent
    const auto records = nu::parseConsent(file("usage-consent.json"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records.begin()->second.sent);
    EXPECT_EQ(held["consents"][0]["usageId"].toString().toStdString(), records.begin()->second.usageId);

    // The store holds no consent for the account: the yes is suspended and
    // said once, the account's counts go.
    store.control("POST", "/usage", R"({"days":["USAGE_CONSENT_MISSING"]})");
    const auto second = run({"start", "sign-in", "clock", at(yesterday + 600), "screen", "help", "clock",
                             at(today + 120), "tick", "clock", at(today + 180), "tick", "tick", "stop"});
    held = received();
    ASSERT_EQ(held["batches"].size(), 2) << log();
    EXPECT_EQ(static_cast<int>(held["batches"][1]["v"]), 2);
    EXPECT_EQ(static_cast<int>(step(second, "tick")["consent"]), 2);
    const juce::var notice = step(second, "notice");
    EXPECT_EQ(static_cast<int>(notice["title"]), 399);
    EXPECT_EQ(static_cast<int>(notice["message"]), 402);
    EXPECT_EQ(count(second, "notice"), 1);  // shown once
    EXPECT_TRUE(nu::parseConsent(file("usage-consent.json")).begin()->second.suspended);
    EXPECT_NE(log().find("usage: 403 USAGE_CONSENT_MISSING, discarded, no automatic consent retry"), std::string::npos);
    EXPECT_EQ(held["consents"].size(), 1);  // never sent again by itself

    // Back on the anonymous circuit, a 409 draws a new pseudonym and the
    // same days go again a minute later.
    store.control("POST", "/usage", R"({"days":["409"]})");
    run({"start", "sign-in", "clock", at(yesterday + 1200), "screen", "write", "clock", at(today + 240), "tick", "clock",
         at(today + 300), "tick", "stop"});
    held = received();
    ASSERT_EQ(held["batches"].size(), 4) << log();
    const juce::var refused = held["batches"][2];
    const juce::var again = held["batches"][3];
    EXPECT_EQ(static_cast<int>(refused["v"]), 1);
    EXPECT_NE(refused["usageId"].toString(), again["usageId"].toString());
    EXPECT_NE(refused["batchId"].toString(), again["batchId"].toString());
    EXPECT_EQ(juce::JSON::toString(refused["days"]), juce::JSON::toString(again["days"]));
    EXPECT_EQ(again["usageId"].toString().toStdString(), file("usage-id-anonymous").substr(0, 36));

    // The statistics are switched off for a day: everything erased, a pause
    // stored, nothing counted meanwhile, and the shutdown writes nothing.
    store.control("POST", "/usage", R"({"days":["410"]})");
    const auto fourth = run({"start", "sign-in", "clock", at(yesterday + 1800), "screen", "home", "clock", at(today + 360),
                             "tick", "screen", "library", "stop"});
    EXPECT_EQ(received()["batches"].size(), 5);
    EXPECT_EQ(static_cast<juce::int64>(step(fourth, "tick")["pausedUntil"]), today + 360 + 86400);
    EXPECT_FALSE(static_cast<bool>(step(fourth, "tick")["counting"]));
    const nu::SendQueue paused = nu::parseQueue(file("usage-queue.json"));
    EXPECT_EQ(paused.pausedUntil, today + 360 + 86400);
    EXPECT_TRUE(paused.days.empty());
    EXPECT_FALSE(fileExists("usage-days.json"));
    EXPECT_FALSE(fileExists("usage-id-anonymous"));

    // Two days on the pause is over: what is counted before the shutdown is
    // written through the journal into the stored days.
    const std::int64_t later = today + 2 * 86400;
    const auto fifth = run({"start", "sign-in", "clock", at(later), "tick", "screen", "library", "screen", "library", "stop"});
    EXPECT_EQ(static_cast<juce::int64>(step(fifth, "tick")["pausedUntil"]), 0);
    EXPECT_FALSE(fileExists("usage-pending.json"));
    const nu::Days stored = nu::parseDaysFile(file("usage-days.json"));
    ASSERT_EQ(stored.count(::usage::formatDay(later)), 1u) << file("usage-days.json");
    EXPECT_EQ(stored.at(::usage::formatDay(later)).screens.at("library"), 2);
    EXPECT_EQ(stored.at(::usage::formatDay(later)).launches, 1);
}

}  // namespace

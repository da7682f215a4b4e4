// The account and catalogue reading end to end: the real agent under the
// service manager, the store double, and the reading worker with its results
// step running in a maker-signed "TorvaNexory.exe" of the interactive user.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "app/look/language.h"
#include "app/look/text_lookup.h"
#include "platform/base/win_path.h"
#include "platform/processes/process.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "tests/agent/service/agent_service_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace torva::nexory;
using agent_testing::AgentMachineTest;
using ui::Text;

constexpr const char* desktopProgram = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe";
constexpr const char* cataloguePath = "/api/nexory/catalog";
constexpr const char* accountPath = "/api/nexory/account";

// The sample catalogue's first product followed by generated ones, 45 in all.
std::string catalogueOf45() {
    const fs::path sample = testing_support::sourceDir() / "tests" / "servers" / "store" / "catalogue" / "sample-catalogue.json";
    juce::var document = juce::JSON::parse(juce::File(sample.string()));
    juce::Array<juce::var> products;
    products.add(document["products"][0]);
    for (int i = 1; i < 45; ++i) {
        auto* product = new juce::DynamicObject();
        product->setProperty("productId", "product-" + juce::String(i));
        product->setProperty("name", "Product " + juce::String(i));
        product->setProperty("stage", "launched");
        product->setProperty("isPublic", true);
        products.add(juce::var(product));
    }
    document.getDynamicObject()->setProperty("products", products);
    return juce::JSON::toString(document, true).toStdString();
}

class CatalogueReading : public AgentMachineTest {
protected:
    void SetUp() override {
        AgentMachineTest::SetUp();
        appearance::currentLanguage = appearance::Language::english;  // as the client speaks
        testing_support::trustTestRoots();
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        giveAliceHerProfile();
        store.addAccount(account);
        store.setCatalogue(catalogueOf45());
        install(testing_support::buildDir() / "test-programs" / "nexory_reading_client", desktopProgram);
        ASSERT_TRUE(testing_support::signWithTestSigner(machine.host(desktopProgram), "maker-signer"));
        service = runAgent();
    }
    void TearDown() override {
        appearance::currentLanguage = appearance::Language::french;
        AgentMachineTest::TearDown();
    }

    // Her profile's application-data folders, hers to write (the program log goes there).
    void giveAliceHerProfile() {
        const fs::path profile = machine.host("C:\\Users\\alice");
        for (const char* folder : {"AppData/Local", "AppData/Roaming"}) fs::create_directories(profile / folder);
        if (!platform::accountsUseRealUids()) return;
        const auto alice = platform::lookupAccountName("alice");
        ASSERT_TRUE(alice);
        const auto uid = platform::posixUidOf(*alice);
        ASSERT_TRUE(uid);
        ASSERT_EQ(::chown(profile.c_str(), *uid, *uid), 0);
        for (const auto& entry : fs::recursive_directory_iterator(profile)) ASSERT_EQ(::chown(entry.path().c_str(), *uid, *uid), 0);
    }

    // Runs the reading client as alice; one line per reading.
    std::vector<juce::var> client(const std::vector<std::string>& commands) {
        const std::string output =
            testing_support::runProgramAs("alice", machine.host(desktopProgram).string(), commands, std::chrono::seconds(120));
        std::vector<juce::var> lines;
        std::istringstream text(output);
        for (std::string line; std::getline(text, line);) lines.push_back(juce::JSON::parse(juce::String::fromUTF8(line.c_str())));
        return lines;
    }

    std::size_t requestsTo(const char* path) const {
        std::size_t n = 0;
        for (const auto& r : store.requests()) n += r.path == path;
        return n;
    }

    void waitForRequests(const char* path, std::size_t n) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (requestsTo(path) < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(requestsTo(path), n);
    }

    void restartAgent() {
        ASSERT_TRUE(platform::controlService(service, platform::svc::controlStop));
        ASSERT_EQ(waitForState(service, platform::svc::stopped).currentState, platform::svc::stopped);
        startAgentAgain();
    }

    // The agent's process ends at once, in the middle of whatever it does (a
    // stop through the service manager lets the request under way finish).
    void killAgent() {
        int killed = 0;
        // Only this machine's agent: its image lies in this machine's drive C:.
        for (const auto& process : platform::processList())
            if (platform::equalsIgnoreCase(process.imagePath, agent_testing::installedAgent) &&
                ::kill(static_cast<pid_t>(process.pid), SIGKILL) == 0)
                ++killed;
        ASSERT_EQ(killed, 1);
        ASSERT_EQ(waitForState(service, platform::svc::stopped).currentState, platform::svc::stopped);
    }

    void startAgentAgain() {
        ASSERT_EQ(startAgain(service), platform::winerr::success);
        ASSERT_EQ(waitForState(service, platform::svc::running).currentState, platform::svc::running);
        waitForPipe();
    }

    std::string clientLog() const {
        const auto file = machine.host("C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log");
        return fs::exists(file) ? testing_support::readHostFile(file) : std::string();
    }

    void signIn() {
        const auto lines = client({"login", account.email, account.password});
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_TRUE(static_cast<bool>(lines[0]["signedIn"])) << juce::JSON::toString(lines[0], true);
    }

    testing_support::StoreDouble store;
    testing_support::StoreAccount account;
    platform::ServiceHandle service;
};

TEST_F(CatalogueReading, SignInReadsEveryPageIntoASessionOf45Products) {
    const auto lines = client({"login", account.email, account.password});
    ASSERT_EQ(lines.size(), 1u);
    const juce::var& reading = lines[0];
    EXPECT_EQ(static_cast<int>(reading["request"]), 16);
    EXPECT_TRUE(static_cast<bool>(reading["affirmative"])) << juce::JSON::toString(reading, true);
    EXPECT_TRUE(static_cast<bool>(reading["complete"]));
    EXPECT_EQ(static_cast<int>(reading["products"]), 45);
    EXPECT_TRUE(static_cast<bool>(reading["signedIn"]));
    EXPECT_EQ(reading["account"].toString().toStdString(), account.email);
    EXPECT_TRUE(static_cast<bool>(reading["shell"]));
    EXPECT_EQ(static_cast<int>(reading["shellProducts"]), 45);
    EXPECT_EQ(reading["displayName"].toString(), "Camille");
    EXPECT_EQ(reading["origin"].toString().toStdString(), store.origin());
    EXPECT_EQ(reading["consoleStatus"].toString(), ui::textWith(Text::loginSummary, {{"n", "45"}}));
    EXPECT_EQ(reading["consoleTone"].toString(), "normal");
    EXPECT_EQ(static_cast<int>(reading["restarts"]), 1);
    // Three answer pages of 20 from two store pages of 25 and 20.
    EXPECT_EQ(requestsTo(cataloguePath), 2u);
    // The sign-in, its three pages and the closing check on one connection.
    EXPECT_EQ(static_cast<int>(reading["connections"]), 1);
}

TEST_F(CatalogueReading, AnAgentStoppedMidReadingGivesOneRetryThenTheTimeoutText) {
    signIn();
    const std::size_t before = requestsTo(cataloguePath);
    // The store holds both catalogue requests long enough for the agent to be stopped under them.
    store.queue(cataloguePath, R"([{"status": 503, "delay_ms": 20000}, {"status": 503, "delay_ms": 20000}])");
    auto reading = std::async(std::launch::async, [this] { return client({"status"}); });
    waitForRequests(cataloguePath, before + 1);
    killAgent();
    startAgentAgain();
    waitForRequests(cataloguePath, before + 2);  // the one retry, from the first page again
    killAgent();
    startAgentAgain();
    const auto lines = reading.get();
    ASSERT_EQ(lines.size(), 1u);
    const juce::var& line = lines[0];
    EXPECT_TRUE(static_cast<bool>(line["affirmative"])) << juce::JSON::toString(line, true);
    EXPECT_FALSE(static_cast<bool>(line["complete"]));
    EXPECT_EQ(static_cast<int>(line["products"]), 0);
    EXPECT_EQ(line["message"].toString(), ui::text(Text::statusTimeout));
    EXPECT_EQ(line["consoleStatus"].toString(), ui::text(Text::statusTimeout));
    EXPECT_EQ(line["consoleTone"].toString(), "problem");
    EXPECT_EQ(static_cast<int>(line["plans"]), 1);
    EXPECT_EQ(requestsTo(cataloguePath), before + 2);
    // Each broken exchange left its connection: the retry and the closing
    // check each went on a new one.
    EXPECT_EQ(static_cast<int>(line["connections"]), 3);
    EXPECT_NE(clientLog().find("catalogue reading failed: whole reading"), std::string::npos) << clientLog();
}

TEST_F(CatalogueReading, AStore401EndsTheSession) {
    signIn();
    store.setCatalogue(R"({"products": [], "fault": "session-ended"})");
    const auto ended = client({"status", "status"});
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_TRUE(static_cast<bool>(ended[0]["sessionEnded"])) << juce::JSON::toString(ended[0], true);
    EXPECT_FALSE(static_cast<bool>(ended[0]["signedIn"]));
    EXPECT_FALSE(static_cast<bool>(ended[0]["shell"]));
    EXPECT_EQ(ended[0]["consoleStatus"].toString(), ui::text(Text::loginSessionEnded));
    EXPECT_EQ(ended[0]["consoleTone"].toString(), "problem");
    // The agent signed the account out for good: the next status is a plain sign-in console.
    EXPECT_EQ(static_cast<int>(ended[1]["status"]), 1);
    EXPECT_FALSE(static_cast<bool>(ended[1]["sessionEnded"]));
    EXPECT_EQ(ended[1]["consoleStatus"].toString(), "");
}

TEST_F(CatalogueReading, TheNetworkMarkHoldsForThirtySecondsOfTheInjectedClock) {
    // A statement due for refresh at once, a store that answers the refresh
    // with 503 and a clock eight days on: the agent's statement is past its
    // offline grace and it cannot get a new one, so its status says no network.
    account.lifetime = 1800;
    store.addAccount(account);
    signIn();
    store.setClockOffset(8 * 86400);
    store.queue(accountPath, R"([{"status": 503}, {"status": 503}, {"status": 503}])");
    restartAgent();  // an agent that has not spoken to the store lately
    const std::int64_t t = 1'900'000'000'000;
    const auto lines = client({"clock", std::to_string(t), "status",               // no network
                               "agent-logout",                                     // nobody signed in from now on
                               "clock", std::to_string(t + 10000), "status",       // 10 s after the mark
                               "clock", std::to_string(t + 29999), "status",
                               "clock", std::to_string(t + 31000), "status"});     // 31 s after it
    ASSERT_EQ(lines.size(), 4u);
    const juce::String noNetwork = ui::text(Text::statusNeedsNetwork);
    EXPECT_EQ(static_cast<int>(lines[0]["status"]), 8) << juce::JSON::toString(lines[0], true);
    EXPECT_TRUE(static_cast<bool>(lines[0]["networkMark"]));
    EXPECT_EQ(lines[0]["consoleStatus"].toString(), noNetwork);
    EXPECT_EQ(lines[0]["consoleTone"].toString(), "normal");
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<int>(lines[i]["status"]), 1) << juce::JSON::toString(lines[i], true);  // needsLogin, as the agent said it
        EXPECT_EQ(lines[i]["consoleStatus"].toString(), noNetwork);
        EXPECT_FALSE(static_cast<bool>(lines[i]["signedIn"]));
    }
    EXPECT_EQ(static_cast<int>(lines[3]["status"]), 1);
    EXPECT_EQ(lines[3]["consoleStatus"].toString(), "");  // the sign-in console, nothing to report
    EXPECT_EQ(static_cast<int>(lines[3]["plans"]), 3);    // a retry planned for each failure shown
}

}  // namespace

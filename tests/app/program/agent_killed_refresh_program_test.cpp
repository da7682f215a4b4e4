// A refresh whose agent is killed (kill -9) while it reads, in the program as
// it is composed, against the real agent and the store double: the window
// says that the background service stopped, reads the catalogue again once
// the agent answers, and does not go on saying it stopped after it is back,
// neither over the page nor on a row an install it failed left. Killed once
// the catalogue is answered, while the beta channel that follows it is read,
// the agent is started again and asked again too; a full reading says so
// before it starts the agent.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/program_log.h"
#include "app/look/text_lookup.h"
#include "app/panel/nexory_panel.h"
#include "app/shell/shell.h"
#include "app/store/catalogue/beta_choices.h"
#include "common/names/names.h"
#include "platform/services/service_manager.h"
#include "support/temp_machine.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;
namespace svc = platform::svc;
namespace ts = testing_support;

constexpr const char* catalogPath = "/api/nexory/catalog";

// Every catalogue page of the store takes two seconds, so that the agent can
// be killed while a reading waits for it.
class AgentKilledRefreshTest : public program_tests::InProgramTest {
protected:
    void startStore() override {
        InProgramTest::startStore();
        juce::var document = program_tests::sampleCatalogue();
        document.getDynamicObject()->setProperty("pageDelayMs", 2000);
        serveCatalogue(document);
    }

    static platform::ServiceStatusProcess agentStatus() { return program_tests::serviceStatus(names::agentService); }

    // Readings of the catalogue's first page the store saw (of its beta channel).
    int catalogueReadings(bool beta = false) {
        int count = 0;
        for (const auto& request : ts::parseRecordedRequests(storeControl("GET", "/requests.txt")))
            if (request.path == catalogPath && request.body.find("offset=0") != std::string::npos &&
                (request.body.find("channel=beta") != std::string::npos) == beta)
                ++count;
        return count;
    }

    bool agentBackSince(std::uint32_t killed) {
        const auto status = agentStatus();
        return status.status.currentState == svc::running && status.processId != killed;
    }

    static std::string joined(const std::vector<juce::String>& texts) {
        return juce::StringArray(texts.data(), static_cast<int>(texts.size())).joinIntoString(" | ").toStdString();
    }
};

TEST_F(AgentKilledRefreshTest, TheRefreshSaysTheAgentStoppedAndReadsAgainOnceItIsBack) {
    if (ranInside(std::chrono::seconds(200))) return;
    startProgram();
    signIn();
    const auto products = shell().currentSession().products.size();
    const std::size_t logBefore = machineText(programLogFile()).size();

    const int before = catalogueReadings();
    ASSERT_TRUE(shell().handleKey(juce::KeyPress(juce::KeyPress::F5Key)));
    ASSERT_TRUE(pumpUntil([&] { return panel().busy() && catalogueReadings() > before; }, 10000)) << "the refresh reads";
    // What an install the stopped agent failed leaves on its row.
    const juce::String stopped = ui::text(ui::Text::loginAgentStopped);
    const juce::String product = shell().currentSession().products.front().key();
    shell().actions.leaveFailure(product, stopped);
    const std::uint32_t killed = agentStatus().processId;
    ASSERT_NE(killed, 0u);
    ASSERT_EQ(administrator({"kill-agent"}), 0);
    const int whenKilled = catalogueReadings();

    // The service manager's failure actions bring the agent back (5 s after
    // a first failure); the program reads again once it answers.
    const auto back = [&] { return agentBackSince(killed); };
    const auto seen = toastsUntil([&] { return back() && catalogueReadings() > whenKilled && !panel().busy(); }, 60000);
    EXPECT_TRUE(back()) << "the agent came back";
    EXPECT_GT(catalogueReadings(), whenKilled) << "the catalogue is read again once the agent answers";
    EXPECT_NE(std::find(seen.begin(), seen.end(), stopped), seen.end()) << "the refresh says it: " << joined(seen);
    const std::string log = machineText(programLogFile()).substr(logBefore);
    EXPECT_NE(log.find("catalogue reading failed: agent"), std::string::npos) << log;

    // Back and read: nothing goes on saying it stopped.
    pump(1500);
    const auto& toast = shell().toastBox();
    EXPECT_FALSE(toast.isVisible() && toast.message() == stopped) << "the stopped toast is gone once the agent is back";
    const auto& session = shell().currentSession();
    EXPECT_FALSE(session.readProblem && session.readMessage == stopped) << "nor does the strip over the page say it";
    EXPECT_EQ(shell().currentSession().products.size(), products);
    EXPECT_EQ(shell().actions.failureOf(product), "") << "nor does the row of the install it failed";
}

TEST_F(AgentKilledRefreshTest, AnAgentKilledWhileTheBetaChannelIsReadIsStartedAndAskedAgain) {
    if (ranInside(std::chrono::seconds(200))) return;
    startProgram();
    signIn();
    // A beta chosen earlier: every reading reads the beta channel once the
    // catalogue is answered.
    beta::saveChoice("aurelia-verb", true);
    const std::size_t logBefore = machineText(programLogFile()).size();

    const int betaBefore = catalogueReadings(true);
    ASSERT_TRUE(shell().handleKey(juce::KeyPress(juce::KeyPress::F5Key)));
    ASSERT_TRUE(pumpUntil([&] { return catalogueReadings(true) > betaBefore; }, 15000))
        << "the refresh reads the beta channel after the catalogue";
    const std::uint32_t killed = agentStatus().processId;
    ASSERT_NE(killed, 0u);
    ASSERT_EQ(administrator({"kill-agent"}), 0);
    const int whenKilled = catalogueReadings();
    const int betaWhenKilled = catalogueReadings(true);

    const juce::String stopped = ui::text(ui::Text::loginAgentStopped);
    const auto seen = toastsUntil(
        [&] {
            return agentBackSince(killed) && catalogueReadings(true) > betaWhenKilled && !panel().busy() &&
                   !shell().currentSession().reading;
        },
        40000);
    EXPECT_TRUE(agentBackSince(killed)) << "the program started the agent again";
    EXPECT_GT(catalogueReadings(), whenKilled) << "the catalogue is read again once it answers";
    EXPECT_GT(catalogueReadings(true), betaWhenKilled) << "and its beta channel";
    EXPECT_NE(std::find(seen.begin(), seen.end(), stopped), seen.end()) << "the refresh says it: " << joined(seen);
    EXPECT_FALSE(panel().busy());
    EXPECT_FALSE(shell().currentSession().reading) << "nothing left checking, the Installs usable";
    const std::string log = machineText(programLogFile()).substr(logBefore);
    EXPECT_NE(log.find("catalogue reading failed: agent"), std::string::npos) << log;
}

// With no catalogue shown, the refresh reads in full; killed while its beta
// channel is read, the reading ends its checking and says so before the agent
// is started and read again, not only once that next reading has ended.
TEST_F(AgentKilledRefreshTest, AFullReadingThatLosesTheAgentEndsItsCheckingBeforeTheStart) {
    if (ranInside(std::chrono::seconds(200))) return;
    startProgram();
    signIn();
    beta::saveChoice("aurelia-verb", true);
    storeControl("POST", "/catalogue", R"({"products": []})");
    ASSERT_TRUE(shell().handleKey(juce::KeyPress(juce::KeyPress::F5Key)));
    ASSERT_TRUE(pumpUntil([&] { return !panel().busy() && shell().currentSession().products.empty(); }, 15000));
    juce::var document = program_tests::sampleCatalogue();
    document.getDynamicObject()->setProperty("pageDelayMs", 2000);
    storeControl("POST", "/catalogue", juce::JSON::toString(document, true).toStdString());
    pump(5500);  // the refresh button rests 5 s after a press

    const int betaBefore = catalogueReadings(true);
    ASSERT_TRUE(shell().handleKey(juce::KeyPress(juce::KeyPress::F5Key)));
    ASSERT_TRUE(pumpUntil([&] { return catalogueReadings(true) > betaBefore; }, 15000));
    const std::uint32_t killed = agentStatus().processId;
    ASSERT_EQ(administrator({"kill-agent"}), 0);
    const int whenKilled = catalogueReadings();

    const juce::String stopped = ui::text(ui::Text::loginAgentStopped);
    const auto& session = shell().currentSession();
    ASSERT_TRUE(pumpUntil([&] { return (!session.reading && session.readMessage == stopped) || catalogueReadings() > whenKilled; },
                          20000));
    EXPECT_FALSE(session.reading) << "nothing left checking while the agent is started";
    EXPECT_EQ(session.readMessage, stopped);
    EXPECT_EQ(catalogueReadings(), whenKilled) << "said before the next reading";

    EXPECT_TRUE(pumpUntil([&] { return agentBackSince(killed) && !panel().busy() && !session.products.empty(); }, 40000))
        << "the agent started and the catalogue read again";
    EXPECT_FALSE(session.reading);
}

}  // namespace

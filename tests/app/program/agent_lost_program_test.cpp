// The background service or the store going away under the running program,
// against the real agent, updater and store double: the window says what
// happened where the user is, starts the agent again through the service
// manager, and never reports a step the agent did not answer. The agent is
// stopped as an administrator would, or killed as kill -9 does.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/install/delivery_download.h"
#include "app/look/text_lookup.h"
#include "app/pages/product/product_header.h"
#include "app/panel/nexory_panel.h"
#include "app/shell/shell.h"
#include "app/support/help_state.h"
#include "app/support/inbox_engine.h"
#include "common/names/names.h"
#include "platform/services/service_manager.h"
#include "support/temp_machine.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;
using namespace std::chrono_literals;
namespace svc = platform::svc;
namespace ts = testing_support;

constexpr const char* product = "aurelia-verb";

template <typename T>
const T* findIn(const juce::Component& parent) {
    for (auto* child : parent.getChildren()) {
        if (auto* found = dynamic_cast<const T*>(child); found != nullptr && found->isShowing()) return found;
        if (const auto* deeper = findIn<T>(*child)) return deeper;
    }
    return nullptr;
}

class AgentLostProgramTest : public program_tests::InProgramTest {
protected:
    void installServices() override {
        ASSERT_EQ(administrator({"install-updater", (ts::buildDir() / "TorvaNexoryUpdater").string(),
                                 (ts::sourceDir() / "updater" / "data").string()}),
                  0);
    }

    // The agent's service state and process, as alice may ask them.
    static platform::ServiceStatusProcess agentStatus() { return program_tests::serviceStatus(names::agentService); }
    bool agentIn(std::uint32_t state) { return agentStatus().status.currentState == state; }

    void stopAgent() {
        ASSERT_EQ(administrator({"stop-agent"}), 0);
        ASSERT_TRUE(pumpUntil([&] { return agentIn(svc::stopped); }, 10000));
    }
    // kill -9 of the agent's process (by the administrator: alice may not); its pid.
    std::uint32_t killAgent() {
        const std::uint32_t pid = agentStatus().processId;
        EXPECT_NE(pid, 0u);
        EXPECT_EQ(administrator({"kill-agent"}), 0);
        EXPECT_TRUE(pumpUntil([&] { return !agentIn(svc::running) || agentStatus().processId != pid; }, 10000));
        return pid;
    }

    static std::string joined(const std::vector<juce::String>& texts) {
        return juce::StringArray(texts.data(), static_cast<int>(texts.size())).joinIntoString(" | ").toStdString();
    }

    // Starts an operation on the product and waits for its end; its outcome.
    InstallProgress operate(const std::function<void()>& start, int ms = 90000) {
        auto& actions = shell().actions;
        start();
        EXPECT_TRUE(pumpUntil([&] { return actions.progress().busy; }, 10000)) << "the operation began";
        EXPECT_TRUE(pumpUntil([&] { return !actions.progress().busy; }, ms)) << actions.progress().text;
        return actions.progress();
    }
};

TEST_F(AgentLostProgramTest, AStoppedAgentIsSaidOnRefreshAndStartedAgain) {
    if (ranInside()) return;
    startProgram();
    signIn();
    const auto products = shell().currentSession().products.size();
    ASSERT_NO_FATAL_FAILURE(stopAgent());

    ASSERT_TRUE(shell().handleKey(juce::KeyPress(juce::KeyPress::F5Key)));
    const juce::String stopped = ui::text(ui::Text::loginAgentStopped);
    const auto seen = toastsUntil(
        [&] { return agentIn(svc::running) && !panel().busy() && !shell().currentSession().reading; }, 20000);
    ASSERT_FALSE(seen.empty()) << "the refresh says something";
    EXPECT_EQ(seen.front(), stopped) << joined(seen);
    EXPECT_TRUE(agentIn(svc::running)) << "the program started the agent's service";
    EXPECT_TRUE(panel().isAccountKnown()) << "and stayed signed in";
    EXPECT_EQ(shell().currentSession().products.size(), products) << "the shown catalogue stays";
}

TEST_F(AgentLostProgramTest, StartAgainInTheDiagnosticStartsTheServiceAndSaysSo) {
    if (ranInside()) return;
    startProgram();
    signIn();
    ASSERT_NO_FATAL_FAILURE(stopAgent());

    auto help = shell().actions.help;
    ASSERT_TRUE(help && help->restartAgent) << "the program wires the diagnostic's start";
    std::vector<juce::String> seen;
    const int generation = shell().toastBox().generation();
    EXPECT_TRUE(help->restartAgent());
    if (shell().toastBox().generation() != generation) seen.push_back(shell().toastBox().message());
    EXPECT_TRUE(pumpUntil([&] { return agentIn(svc::running); }, 5000)) << "the service runs again";
    EXPECT_EQ(seen, std::vector<juce::String>{ui::text(ui::Text::agentWindowsStarted)})
        << "said where the user pressed: " << joined(seen);
}

TEST_F(AgentLostProgramTest, AKilledAgentComesBackAndAnInstallIsNeverCalledAPermissionProblem) {
    if (ranInside(std::chrono::seconds(240))) return;
    startProgram();
    signIn();

    // Killed while nothing is asked of it: the service manager's failure
    // actions bring it back (5 s after a first failure).
    const std::uint32_t killed = killAgent();
    EXPECT_TRUE(pumpUntil([&] { return agentIn(svc::running) && agentStatus().processId != killed; }, 15000))
        << "the crashed agent restarted by itself";

    // Killed just before an install: the install starts it and goes on.
    ASSERT_TRUE(pumpUntil([&] { return !panel().busy() && shell().currentSession().installed.known; }, 20000));
    killAgent();
    const InstallProgress installed = operate([&] { shell().actions.install(product); });
    EXPECT_TRUE(installed.succeeded) << installed.text;
    EXPECT_NE(installed.text, ui::text(ui::Text::installerNotAllowed));
}

// A support reply reaches the bell when the user refreshes, not only on the
// inbox's own schedule (15 minutes while a request is open).
TEST_F(AgentLostProgramTest, RefreshReadsTheSupportInboxToo) {
    if (ranInside()) return;
    startProgram();
    signIn();
    auto* inbox = inbox::engineHolder().get();
    ASSERT_NE(inbox, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return inbox->listState == 2 && !inbox->listing; }, 20000)) << "the list read after sign-in";
    ASSERT_TRUE(shell().currentSession().replies.empty());

    // A request the support team has answered since.
    storeControl("POST", "/support", R"({"generate": 1})");
    ASSERT_TRUE(shell().handleKey(juce::KeyPress(juce::KeyPress::F5Key)));
    EXPECT_TRUE(pumpUntil([&] { return !shell().currentSession().replies.empty(); }, 15000))
        << "the reply is on the bell";
}

// The store stops sending a plug-in's archive: the install says so a moment
// after the stall limit (shortened here to 3 s), not a minute later.
TEST_F(AgentLostProgramTest, AStalledDownloadIsSaidJustAfterTheStallLimit) {
    if (ranInside()) return;
    startProgram();
    signIn();
    // An install pressed before the computer's plug-ins are known waits for
    // them: under load that alone can outlast the wait for its start below.
    ASSERT_TRUE(pumpUntil([this] { return shell().currentSession().installed.known; }, 20000));
    downloadSeams().stallLimit = 3000ms;

    const ui::ProductState* found = ui::findProduct(shell().currentSession(), product);
    ASSERT_NE(found, nullptr);
    const juce::var artifacts = found->installation().getProperty("artifacts", {});
    ASSERT_TRUE(artifacts.isArray());
    for (const auto& artifact : *artifacts.getArray()) {
        const std::string path = artifact.getProperty("path", {}).toString().toStdString();
        // The first 1024 bytes, then nothing for a minute.
        storeControl("POST", "/queue",
                     "{\"path\":\"" + path + "\",\"answers\":[{\"status\":200,\"repeat\":{\"text\":\"x\",\"count\":" +
                         artifact.getProperty("size", {}).toString().toStdString() + "},\"drip_ms\":60000}]}");
    }
    // Pressed on its product page, whose row says it while the bytes stop
    // coming, and keeps the failure once the stall limit ends it.
    shell().show(ui::Page::product, product);
    const auto header = [&]() -> const ui::ProductHeaderBlock* {
        return findIn<ui::ProductHeaderBlock>(shell());
    };
    auto& actions = shell().actions;
    const auto began = std::chrono::steady_clock::now();
    actions.install(product);
    ASSERT_TRUE(pumpUntil([&] { return actions.progress().busy; }, 10000)) << "the install began";
    ASSERT_TRUE(pumpUntil([&] { return actions.stalled(product); }, 3000)) << actions.progress().text;
    EXPECT_TRUE(actions.progress().busy) << "said before the limit ends it";
    EXPECT_EQ(actions.runningLabel(product, 0), ui::textWith(ui::Text::installStalled, {{"percent", "0"}}));
    EXPECT_TRUE(pumpUntil([&] { return header() != nullptr && header()->rowLineText() == ui::text(ui::Text::installStalledLine); },
                          2000))
        << "the product's row says it";
    ASSERT_TRUE(pumpUntil([&] { return !actions.progress().busy; }, 30000)) << actions.progress().text;
    const auto took = std::chrono::steady_clock::now() - began;
    const InstallProgress outcome = actions.progress();
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.text, ui::text(ui::Text::linksStalled));
    EXPECT_LT(took, 3000ms + stallMargin + 6s) << "said within seconds of the limit";
    EXPECT_TRUE(pumpUntil([&] { return actions.failureOf(product) == ui::text(ui::Text::linksStalled); }, 2000));
    EXPECT_TRUE(pumpUntil([&] { return header() != nullptr && header()->rowLineText() == ui::text(ui::Text::linksStalled); },
                          2000))
        << "the failure stays on the row, not only in a toast";
    EXPECT_EQ(actions.idleLabel(product, "Install"), ui::text(ui::Text::installFailedRetry));

    // Tried again, the row forgets it while the new try runs (the next
    // format's download stalls too).
    actions.install(product);
    ASSERT_TRUE(pumpUntil([&] { return actions.progress().busy; }, 10000));
    EXPECT_TRUE(pumpUntil([&] { return actions.failureOf(product).isEmpty(); }, 2000));
    EXPECT_TRUE(pumpUntil([&] { return !actions.progress().busy; }, 30000));
    downloadSeams() = DownloadSeams{};
}

}  // namespace

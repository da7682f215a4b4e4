// The migration in the real program: a private X server, the real agent and
// updater services, and the store double selling Sonwick, whose former
// edition the machine tool placed as a manual run does. The migration screen
// takes the window at the sign-in; Support from it sets it aside; the
// diagnostic's tip takes the user back and starts the migration, which the
// updater service carries to its end. Its cross puts it off until the next
// launch; a former beta alone leaves the pages. Screenshots go to
// build/test-screens/migration-*.png.
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "support/store_double.h"
#include "support/temp_machine.h"
#include "tests/app/program/program_window_rig.h"

namespace {

namespace ts = testing_support;
using namespace std::chrono_literals;

constexpr const char* attemptsFile = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory\\migration-attempts.json";
constexpr const char* gesturesFile = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory\\gestures.jsonl";

class MigrationProgramTest : public program_tests::ProgramWindowTest {
protected:
    // The screen of a manual run: the shell's window is 1408 × 880.
    MigrationProgramTest() : ProgramWindowTest({.width = 1600, .height = 1000, .screenPrefix = "migration-"}) {}

    void startStore() override {
        store.emplace();
        store->addAccount(account);
        const auto products = ts::readHostFile(ts::sourceDir() / "tests" / "servers" / "store" / "catalogue" /
                                               "former-edition-products.json");
        store->control("POST", "/catalogue/products", products);
    }
    void installServices() override {
        ASSERT_EQ(tool({"install-updater", (ts::buildDir() / "TorvaNexoryUpdater").string(),
                        (ts::sourceDir() / "updater" / "data").string()}),
                  0);
        ASSERT_EQ(tool({"former-edition", (ts::buildDir() / "generated" / "former-editions" / former).string()}), 0);
    }

    std::string former = "Sonwick.vst3";
};

// Points of the shell's window on the 1600 × 1000 screen.
constexpr int supportX = 207, supportY = 25;           // the one link beside the migration screen
constexpr int diagnosticsX = 1270, diagnosticsY = 196;  // "Start diagnostics"
constexpr int tipX = 123, tipY = 322;                   // the result's tip button
constexpr int crossX = 1371, crossY = 77;               // the migration screen's cross
constexpr int pluginsX = 474, pluginsY = 25;            // the pages' "Plugins" link

TEST_F(MigrationProgramTest, TheHelpTipTakesTheUserBackAndStartsTheMigration) {
    ASSERT_NO_FATAL_FAILURE(signInAtFirstStart());
    ASSERT_TRUE(settled()) << "the engine's look and the covers";
    screenshot("found");

    click(supportX, supportY);
    ASSERT_TRUE(settled());
    screenshot("help-aside");
    click(diagnosticsX, diagnosticsY);
    ASSERT_TRUE(settled()) << "the diagnostic comes to its result";
    screenshot("tip");
    // "Back to the migration": the migration starts. A diagnostic slowed by
    // a busy machine may still run at the first press: press again.
    const auto started = [&] { return hostText(gesturesFile).find("\"from\":\"migration\"") != std::string::npos; };
    for (int press = 0; press < 6 && !started(); ++press) {
        click(tipX, tipY);
        if (!eventually(started, 10s)) ASSERT_TRUE(settled());
    }
    ASSERT_TRUE(started()) << "the tip starts the migration";
    ASSERT_TRUE(eventually([&] { return hostText(attemptsFile).find("\"done\"") != std::string::npos; }, 90s))
        << "the migration ends\n" << hostText(gesturesFile);
    ASSERT_TRUE(settled());
    screenshot("finale");
    const juce::var attempts = juce::JSON::parse(juce::String(hostText(attemptsFile)))["attempts"];
    ASSERT_EQ(attempts.size(), 1);
    const juce::var steps = attempts[0]["steps"];
    ASSERT_GE(steps.size(), 1);
    EXPECT_EQ(steps[0]["identity"].toString(), "sonwick");
    EXPECT_EQ(steps[0]["state"].toString(), "done");
}

TEST_F(MigrationProgramTest, TheCrossPutsTheScreenOffUntilTheNextLaunch) {
    ASSERT_NO_FATAL_FAILURE(signInAtFirstStart());
    ASSERT_TRUE(settled());
    click(crossX, crossY);
    ASSERT_TRUE(eventually([&] {
        return hostText(gesturesFile).find("migration screen closed by its cross") != std::string::npos;
    })) << hostText(gesturesFile);
    ASSERT_TRUE(settled());
    screenshot("closed");

    // The next launch: the screen is back.
    ::kill(app, SIGKILL);
    ::waitpid(app, nullptr, 0);
    app = -1;
    ASSERT_TRUE(eventually([&] { return mainWindow().empty(); }));
    startApplication();
    ASSERT_TRUE(eventually([&] { return shellShown(); })) << "still signed in: the shell";
    ASSERT_TRUE(settled());
    screenshot("next-launch");
}

class FormerBetaProgramTest : public MigrationProgramTest {
protected:
    FormerBetaProgramTest() { former = "Sonwick_beta.vst3"; }
};

TEST_F(FormerBetaProgramTest, AFormerBetaAloneLeavesThePages) {
    ASSERT_NO_FATAL_FAILURE(signInAtFirstStart());
    ASSERT_TRUE(settled());
    screenshot("beta-alone");
    click(pluginsX, pluginsY);  // a page link: there only when no screen takes the window
    ASSERT_TRUE(settled());
    screenshot("beta-alone-plugins");
}

}  // namespace

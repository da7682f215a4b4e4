// Installs and the closed window in the program as it is composed, against
// the real agent, updater and store double: an install shows its own
// outcome on the page at once and the inventory then confirms it; the first
// close says in a balloon that the program keeps running, once; an install
// that ends while the window is hidden is told in a balloon.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/user_files.h"
#include "app/look/text_lookup.h"
#include "app/look/translation.h"
#include "app/program/main_window.h"
#include "app/shell/shell.h"
#include "platform/security/accounts.h"
#include "platform/shell/notification_area.h"
#include "support/temp_machine.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;
namespace ts = testing_support;

class WindowAwayProgramTest : public program_tests::InProgramTest {
protected:
    void installServices() override {
        ASSERT_EQ(administrator({"install-updater", (ts::buildDir() / "TorvaNexoryUpdater").string(),
                                 (ts::sourceDir() / "updater" / "data").string()}),
                  0);
    }

    std::vector<platform::BalloonRecord> balloons() {
        const auto alice = platform::lookupAccountName("alice");
        return alice ? platform::balloonsShown(alice->sid) : std::vector<platform::BalloonRecord>{};
    }
    int shown(const juce::String& title) {
        int count = 0;
        for (const auto& balloon : balloons())
            if (juce::String::fromUTF8(balloon.title.c_str()) == title) ++count;
        return count;
    }

    int stateOf(const char* product) {
        const auto& session = shell().currentSession();
        const auto* found = ui::findProduct(session, product);
        return found != nullptr ? ui::installState(session.installed, found->installation()).state : -1;
    }

    // Starts the product's install and waits for its end; its outcome.
    InstallProgress install(const char* product) {
        auto& actions = shell().actions;
        actions.install(product);
        EXPECT_TRUE(pumpUntil([&] { return actions.progress().busy; }, 10000)) << "the install began";
        EXPECT_TRUE(pumpUntil([&] { return !actions.progress().busy; }, 90000)) << actions.progress().text;
        return actions.progress();
    }
};

TEST_F(WindowAwayProgramTest, AnInstallShowsItsOutcomeAndTheClosedWindowSaysWhatGoesOn) {
    if (ranInside(std::chrono::seconds(240))) return;
    startProgram();
    signIn();

    // From the product page: installed as soon as the install says so,
    // never "Checking…" in between, and still installed once confirmed.
    shell().show(ui::Page::product, "aurelia-verb");
    ASSERT_TRUE(pumpUntil([&] { return stateOf("aurelia-verb") == 1; }, 20000)) << "the inventory has looked";
    const InstallProgress first = install("aurelia-verb");
    ASSERT_TRUE(first.succeeded) << first.text;
    bool checking = false;
    EXPECT_TRUE(pumpUntil(
        [&] {
            checking = checking || shell().actions.checking("aurelia-verb");
            return stateOf("aurelia-verb") == 2;
        },
        1000))
        << "the page follows the outcome";
    EXPECT_FALSE(checking);
    EXPECT_TRUE(pumpUntil([&] { return shell().recentlyInstalled().empty(); }, 30000)) << "the inventory confirms it";
    EXPECT_EQ(stateOf("aurelia-verb"), 2);

    // The first close says the program keeps running; the next says nothing.
    const juce::String stillRunning = ui::text(ui::Text::trayStillRunningTitle);
    app().mainWindow()->closeButtonPressed();
    EXPECT_TRUE(pumpUntil([&] { return shown(stillRunning) == 1; }, 5000)) << "the first close is told";
    EXPECT_TRUE(pumpUntil([&] { return markerPresent(closeHintSaidFile()); }, 5000));
    app().showWindow();
    pump(300);
    app().mainWindow()->closeButtonPressed();
    pump(1000);
    EXPECT_EQ(shown(stillRunning), 1) << "told once";

    // An install that ends while the window is hidden comes as a balloon.
    const InstallProgress hidden = install("dune-delay");
    ASSERT_TRUE(hidden.succeeded) << hidden.text;
    EXPECT_TRUE(pumpUntil([&] { return shown("Dune Delay") == 1; }, 5000)) << "the hidden install is told";
    for (const auto& balloon : balloons())
        if (balloon.title == "Dune Delay")
            EXPECT_EQ(juce::String::fromUTF8(balloon.text.c_str()), appearance::translate(hidden.text));
}

}  // namespace

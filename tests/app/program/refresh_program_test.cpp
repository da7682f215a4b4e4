// The refresh (F5) in the program as it is composed, against the real agent
// and the store double: a refresh whose catalogue cannot be read says so and
// never claims it refreshed; a reading asked for while one runs is done after
// it, not dropped; what a page greys while it reads is usable again once it
// has read the same catalogue.
#include <set>
#include <string>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "app/look/actions_menu.h"
#include "app/look/clickable.h"
#include "app/look/language.h"
#include "app/look/text_lookup.h"
#include "app/pages/home/home_page.h"
#include "app/panel/nexory_panel.h"
#include "app/shell/shell.h"
#include "support/temp_machine.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;

constexpr const char* catalogPath = "/api/nexory/catalog";

// `count` answers of the store's catalogue endpoint, in turn.
std::string catalogueAnswers(const std::string& answer, int count) {
    std::string list = "[";
    for (int i = 0; i < count; ++i) list += (i ? "," : "") + answer;
    return "{\"path\":\"" + std::string(catalogPath) + "\",\"answers\":" + list + "]}";
}

class RefreshProgramTest : public program_tests::InProgramTest {
protected:
    // Readings of the catalogue the store saw: the first pages of the public catalogue.
    int catalogueReadings() {
        int count = 0;
        for (const auto& request : testing_support::parseRecordedRequests(storeControl("GET", "/requests.txt")))
            if (request.path == catalogPath && request.body.find("offset=0") != std::string::npos &&
                request.body.find("channel=beta") == std::string::npos)
                ++count;
        return count;
    }
};

TEST_F(RefreshProgramTest, AStoreThatCannotBeReadIsToldAndNeverCalledRefreshed) {
    if (ranInside()) return;
    startProgram();
    signIn();
    const auto before = shell().currentSession().products.size();

    // The store is down for the catalogue: every page answers 503.
    storeControl("POST", "/queue", catalogueAnswers(R"({"status": 503, "json": {"error": "UNAVAILABLE"}})", 40));
    ASSERT_TRUE(shell().handleKey(juce::KeyPress(juce::KeyPress::F5Key)));
    const juce::String unavailable = ui::text(ui::Text::catalogueRetryLater);
    const auto seen = toastsUntil([&] { return false; }, 8000);

    EXPECT_NE(std::find(seen.begin(), seen.end(), unavailable), seen.end())
        << "\"" << unavailable << "\" is shown; toasts: " << juce::StringArray(seen.data(), (int)seen.size()).joinIntoString(" | ");
    EXPECT_EQ(std::find(seen.begin(), seen.end(), ui::text(ui::Text::commonRefreshDone)), seen.end())
        << "a refresh that failed is never announced as done";
    EXPECT_EQ(shell().currentSession().products.size(), before) << "the shown catalogue stays";
}

TEST_F(RefreshProgramTest, ALanguageSwitchReadsTheCatalogueAgain) {
    if (ranInside()) return;
    startProgram();
    signIn();

    const int readings = catalogueReadings();
    ASSERT_TRUE(shell().actions.setLanguage);
    shell().actions.setLanguage(appearance::Language::french);
    EXPECT_TRUE(pumpUntil([&] { return catalogueReadings() > readings; }, 10000))
        << "the catalogue is read again in the new language";
    EXPECT_EQ(machineText(userFile("language")), "fr\r\n");
}

// Every catalogue page of the store takes two seconds.
class SlowStoreProgramTest : public RefreshProgramTest {
protected:
    void startStore() override {
        RefreshProgramTest::startStore();
        juce::var document = program_tests::sampleCatalogue();
        document.getDynamicObject()->setProperty("pageDelayMs", 2000);
        serveCatalogue(document);
    }

    // The names of the shown page's buttons that may be pressed.
    std::set<juce::String> usableButtons() {
        std::set<juce::String> names;
        const std::function<void(juce::Component&)> collect = [&](juce::Component& parent) {
            for (auto* child : parent.getChildren()) {
                if (auto* button = dynamic_cast<ui::Clickable*>(child); button != nullptr && button->isEnabled())
                    names.insert(button->getName());
                collect(*child);
            }
        };
        if (auto* screen = shell().currentScreen()) collect(*screen);
        return names;
    }

    // A refresh of the page shown, which reads the same catalogue again;
    // `greyed` is whether the page took back one of the buttons `before`
    // while it read.
    void refreshAndAwaitItsEnd(const std::set<juce::String>& before, bool& greyed) {
        // The refresh is refused for 5 s after the last one.
        pump(5500);
        ASSERT_TRUE(shell().handleKey(juce::KeyPress(juce::KeyPress::F5Key)));
        ASSERT_TRUE(pumpUntil([&] { return shell().currentSession().reading; }, 10000)) << "the refresh is reading";
        greyed = pumpUntil([&] { return usableButtons().size() < before.size(); }, 1500);
        ASSERT_TRUE(pumpUntil([&] { return !panel().busy() && !shell().currentSession().reading; }, 30000))
            << "the refresh ended";
        pump(500);
    }
};

TEST_F(SlowStoreProgramTest, WhatAPageGreysWhileARefreshReadsIsUsableAgainAfterIt) {
    if (ranInside()) return;
    startProgram();
    signIn();
    // Once the inventory has looked at this computer: neither beta is installed.
    ASSERT_TRUE(pumpUntil([&] { return ui::homeAccesses(shell().currentSession()).size() == 2u; }))
        << "two beta accesses on Home";
    const struct {
        const char* what;
        ui::Page page;
        const char* argument;
    } pages[] = {
        {"a product", ui::Page::product, "fable-keys"},
        {"the account", ui::Page::account, ""},
        {"the library", ui::Page::library, ""},
        {"home", ui::Page::home, ""},
    };
    for (const auto& c : pages) {
        SCOPED_TRACE(c.what);
        shell().show(c.page, c.argument);
        pump(300);
        const std::set<juce::String> before = usableButtons();
        ASSERT_FALSE(before.empty());
        bool greyed = false;
        ASSERT_NO_FATAL_FAILURE(refreshAndAwaitItsEnd(before, greyed));
        EXPECT_TRUE(greyed) << "its installs wait for the reading";
        ASSERT_EQ(shell().currentPage(), c.page);
        EXPECT_EQ(usableButtons(), before);
    }

    // Home's beta accesses, greyed while the refresh read, do what they say.
    auto* home = dynamic_cast<ui::HomePage*>(shell().currentScreen());
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(home->accessButtons.size(), 2u);
    const auto accesses = home->pageAccesses();
    for (std::size_t i = 0; i < accesses.size(); ++i) {
        SCOPED_TRACE(accesses[i].key.toStdString());
        ui::Clickable* button = home->accessButtons[i];
        ASSERT_TRUE(button->isEnabled());
        button->triggerClick();
        if (accesses[i].offersBeta) {
            EXPECT_TRUE(pumpUntil([&] { return shell().actions.openMenu->menu != nullptr; }, 3000))
                << "the beta's question opens";
        } else {
            // Without the updater service here the install may end failed at once.
            EXPECT_TRUE(pumpUntil([&] {
                const auto& a = shell().actions;
                return a.queued(accesses[i].key) || a.waiting(accesses[i].key) ||
                       a.failureOf(accesses[i].key).isNotEmpty();
            }, 5000)) << "its install is tried";
        }
    }
}

TEST_F(SlowStoreProgramTest, AReadingAskedDuringOneIsDoneAfterIt) {
    if (ranInside()) return;
    startProgram();
    signIn();

    const int readingsBefore = catalogueReadings();
    ASSERT_TRUE(shell().handleKey(juce::KeyPress(juce::KeyPress::F5Key)));
    ASSERT_TRUE(pumpUntil([&] { return panel().busy() && catalogueReadings() > readingsBefore; }, 10000))
        << "the refresh is reading";
    const int duringReading = catalogueReadings();
    // What the shell does when it needs a fresh reading (links of a product to install).
    ASSERT_TRUE(shell().requestRead);
    shell().requestRead();

    ASSERT_TRUE(pumpUntil([&] { return !panel().busy(); }, 20000));
    EXPECT_TRUE(pumpUntil([&] { return catalogueReadings() > duringReading; }, 20000))
        << "the reading asked while the first ran follows it";
}

}  // namespace

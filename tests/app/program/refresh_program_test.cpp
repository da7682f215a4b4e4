// The refresh (F5) in the program as it is composed, against the real agent
// and the store double: a refresh whose catalogue cannot be read says so and
// never claims it refreshed; a reading asked for while one runs is done after
// it, not dropped.
#include <string>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "app/look/language.h"
#include "app/look/text_lookup.h"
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
};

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

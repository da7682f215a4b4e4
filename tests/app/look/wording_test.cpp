/*
 * Checks the lookup of interface texts by number, key and content, and the replacement of the
 * whole wording while it is being read. The lookups depend on two pieces of shared state, the
 * installed wording and currentLanguage, so tests set the language before they compare texts. The
 * fixture puts both back after each test, and the last test changes both while four threads read.
 */
#include "app/look/wording.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/look/text_lookup.h"
#include "app/look/text_table.h"

namespace {

using namespace torva::nexory;
using namespace torva::nexory::appearance;

juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

class Wordings : public ::testing::Test {
protected:
    void TearDown() override {
        installWording(makeDefaultWording());
        currentLanguage = Language::french;
    }
};

TEST_F(Wordings, TheDefaultWordingMirrorsTheTable) {
    const auto wording = makeDefaultWording();
    const auto& table = textTable();
    ASSERT_EQ(wording->texts[0].size(), table.size());
    ASSERT_EQ(wording->texts[1].size(), table.size());
    // Equal sizes also show that the keys are unique: two rows with one key would share an entry
    // and leave the index smaller than the table.
    EXPECT_EQ(wording->keyIndex.size(), table.size());
    EXPECT_EQ(wording->keyIndex.at("nav.home"), 2);
    EXPECT_EQ(wording->keyIndex.at("home.greetings"), 1035);
    // A wording shared by several rows, or by both columns of one row, maps
    // to its first row.
    for (std::size_t n = 0; n < table.size(); ++n) {
        for (const char* text : {table[n].french, table[n].english}) {
            if (*text == '\0') continue;
            // at() throws for a text missing from the index, so a gap fails the test instead of
            // passing as row 0.
            const int row = wording->textIndex.at(utf8(text));
            EXPECT_LE(row, static_cast<int>(n));
            EXPECT_TRUE(utf8(table[static_cast<std::size_t>(row)].french) == utf8(text) ||
                        utf8(table[static_cast<std::size_t>(row)].english) == utf8(text));
        }
    }
    EXPECT_EQ(wording->textIndex.at("Harbelle"), 0);  // brand.name, the same in both languages
}

TEST_F(Wordings, TextsByNumberInTheLanguageInForce) {
    currentLanguage = Language::french;
    EXPECT_EQ(ui::text(ui::Text::brandName), "Harbelle");
    EXPECT_EQ(ui::text(ui::Text::homeSeeAll), "Voir tous\nles produits");
    EXPECT_EQ(ui::textWith(ui::Text::updatesAllProgress, {{"done", "2"}, {"total", "5"}}), utf8("Mise à jour 2 sur 5"));
    currentLanguage = Language::english;
    EXPECT_EQ(ui::text(ui::Text::homeSeeAll), "See all\nproducts");
    EXPECT_EQ(ui::textWith(ui::Text::updatesAllProgress, {{"done", "2"}, {"total", "5"}}), "Updating 2 of 5");
    EXPECT_EQ(ui::text(ui::Text::statusVersion), "Harbelle Nexory {version}");  // nothing filled in
}

TEST_F(Wordings, PlaceholdersAreFilledPairByPair) {
    currentLanguage = Language::english;
    const juce::String plain = ui::text(ui::Text::updatesAllProgress);
    EXPECT_EQ(ui::textWith(ui::Text::updatesAllProgress, {{"unknown", "x"}}), plain);
    // The first "done" uses up the placeholder, so the second finds nothing to replace and 9 never
    // appears.
    EXPECT_EQ(ui::textWith(ui::Text::updatesAllProgress, {{"done", "1"}, {"done", "9"}, {"total", "3"}}),
              "Updating 1 of 3");
    // A later pair acts on what an earlier one put in; names are case-sensitive.
    EXPECT_EQ(ui::textWith(ui::Text::updatesAllProgress, {{"done", "{total}"}, {"total", "7"}}), "Updating 7 of 7");
    EXPECT_EQ(ui::textWith(ui::Text::updatesAllProgress, {{"Done", "1"}}), plain);
    // Only the name is filled in; {version} stays in the text as it stands.
    EXPECT_EQ(ui::textWithName(ui::Text::updatesNotifyOne, "Sonwick"), "Sonwick {version} is available");
}

TEST_F(Wordings, ReadersKeepTheWordingTheyTook) {
    const std::shared_ptr<const Wording> before = currentWording();
    auto replacement = makeDefaultWording();
    // Column 1 is English and row 2 is nav.home. The edit comes before installWording, while no
    // reader can hold this copy.
    replacement->texts[1][2] = "Start";
    installWording(replacement);
    currentLanguage = Language::english;
    EXPECT_EQ(ui::text(ui::Text::navHome), "Start");
    EXPECT_EQ(before->texts[1][2], utf8(textTable()[2].english));  // still alive, unchanged
    EXPECT_NE(currentWording().get(), before.get());
}

TEST_F(Wordings, LookupsOnOtherThreadsWhileTheWordingAndLanguageChange) {
    auto english = makeDefaultWording();
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::vector<std::thread> readers;
    const juce::String french = utf8(textTable()[2].french);
    const juce::String inEnglish = utf8(textTable()[2].english);
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                const juce::String home = ui::text(ui::Text::navHome);
                // Either language is right here, since the switch can fall at any moment; any
                // other text counts as mixed. The threads only count, and the check follows once
                // they have joined.
                if (home != french && home != inEnglish) ++mixed;
            }
        });
    for (int i = 0; i < 200; ++i) {
        // Odd steps reinstall one shared object, even steps a new one, so earlier wordings are
        // released while readers run. With the language on a cycle of three, each pairing of
        // wording and language comes up within six steps.
        installWording(i % 2 ? english : makeDefaultWording());
        currentLanguage = i % 3 ? Language::english : Language::french;
    }
    // Must precede the joins, as the readers loop until they see it.
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace

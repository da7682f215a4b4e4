/*
 * Compares the single sentence made from a set of product facts with the expected wording, in
 * French for the order of the rules and in English for two of them. The table test keeps changing
 * one facts value and copies it into each row, so a row inherits what earlier lines set until the
 * value is built afresh. Format names come from a local formatter handed to the sentence maker.
 * The language is shared state, which the fixture puts back to French around each test.
 */
#include "app/look/product_status.h"

#include <gtest/gtest.h>

#include "app/look/language.h"

namespace {

using namespace torva::nexory;
using ui::ProductStatusFacts;

// The expected texts hold accents and curly apostrophes, which a plain juce::String built from a
// char pointer would not read as UTF-8.
juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

// Format words as the format settings give them: display names joined by
// ", " and "et"; with articles, "l’" before AAX and AU, "le " otherwise.
juce::String formatWords(const juce::StringArray& formats, bool articles) {
    juce::StringArray words;
    for (const auto& id : formats) {
        const juce::String name = id.toUpperCase();
        words.add(articles ? (id == "aax" || id == "au" ? utf8("l’") : juce::String("le ")) + name : name);
    }
    // An empty list gives an empty string and a single word stands alone, with no "et". With
    // articles, vst3 and aax become "le VST3 et l’AAX".
    if (words.size() < 2) return words.joinIntoString("");
    const juce::String last = words[words.size() - 1];
    words.remove(words.size() - 1);
    return words.joinIntoString(", ") + " et " + last;
}

// The starting point of most rows: installed in both of its formats, with a newer catalogue
// version but updateAvailable left unset.
ProductStatusFacts installedEverywhere() {
    ProductStatusFacts facts;
    facts.catalogueVersion = "2.1.0";
    facts.kind = 2;
    facts.installedVersion = "2.0.0";
    facts.productFormats = {"vst3", "aax"};
    facts.versionText = "2.0.0";
    facts.installed = true;
    return facts;
}

class ProductStatus : public ::testing::Test {
protected:
    void SetUp() override { appearance::currentLanguage = appearance::Language::french; }
    void TearDown() override { appearance::currentLanguage = appearance::Language::french; }
    static juce::String sentence(const ProductStatusFacts& facts) { return ui::productStatusText(facts, formatWords); }
};

TEST_F(ProductStatus, TheFirstRuleThatAppliesSpeaks) {
    struct Case {
        const char* what;
        ProductStatusFacts facts;
        const char* expected;
    };
    std::vector<Case> cases;

    ProductStatusFacts facts = installedEverywhere();
    facts.unticked = true;
    facts.untickedFormats = {"vst3"};
    facts.updateAvailable = true;
    cases.push_back({"one unticked format, even with an update", facts,
                     "Installé en VST3, format décoché : plus mis à jour."});
    facts.untickedFormats = {"vst3", "aax"};
    cases.push_back({"two unticked formats", facts, "Installé en VST3 et AAX, formats décochés : plus mis à jour."});
    // The flag stays true and only the list is emptied, so the update set above gets its turn to
    // speak.
    facts.untickedFormats.clear();
    cases.push_back({"an unticked flag without formats falls through", facts,
                     "Vous avez la 2.0.0, la 2.1.0 est disponible."});

    facts = installedEverywhere();
    facts.kind = 4;
    facts.missingFormats = {"aax"};
    cases.push_back({"one missing format", facts, "Incomplet : l’AAX manque sur cet ordinateur."});
    facts.missingFormats = {"vst3", "aax"};
    cases.push_back({"two missing formats", facts, "Incomplet : le VST3 et l’AAX manquent sur cet ordinateur."});
    // Both formats are still listed as missing here; the beta choice alone silences that sentence.
    facts.betaChosen = true;
    cases.push_back({"missing, but chosen for its beta", facts, "Version 2.0.0."});

    facts = installedEverywhere();
    facts.formatsRestricted = true;
    // The user's clap matches neither product format, so the sentence speaks of AAX, the one kept
    // for this product.
    facts.chosenFormats = {"clap"};
    facts.formatsForProduct = {"aax"};
    cases.push_back({"outside the user's formats, kept for this product", facts,
                     "Installé en AAX, gardé aux mises à jour."});
    facts.formatsForProduct.clear();
    cases.push_back({"outside the user's formats and not kept", facts, "Version 2.0.0, à jour."});
    facts.formatsForProduct = {"aax"};
    // VST3 is among the product's formats, so the rule stays quiet even with AAX still kept.
    facts.chosenFormats = {"vst3"};
    cases.push_back({"one format still the user's", facts, "Version 2.0.0, à jour."});

    facts = installedEverywhere();
    facts.updateAvailable = true;
    cases.push_back({"an update", facts, "Vous avez la 2.0.0, la 2.1.0 est disponible."});
    facts.installedVersion.clear();
    facts.versionText = "1.9";
    cases.push_back({"an update, the installed version unknown", facts, "Vous avez la 1.9, la 2.1.0 est disponible."});

    facts = installedEverywhere();
    // Without a version text the sentence is empty, not a "Version" with a gap after it.
    facts.versionText.clear();
    cases.push_back({"installed without a version text", facts, ""});
    facts = installedEverywhere();
    facts.kind = 3;
    cases.push_back({"installed, another kind", facts, "Version 2.0.0."});

    facts = ProductStatusFacts{};
    cases.push_back({"not installed", facts, "Pas encore installé sur cet ordinateur."});

    // EXPECT lets the remaining rows run after a failure, and the row's label tells which one
    // failed.
    for (const auto& c : cases) EXPECT_EQ(sentence(c.facts), utf8(c.expected)) << c.what;
}

TEST_F(ProductStatus, InEnglish) {
    appearance::currentLanguage = appearance::Language::english;
    ProductStatusFacts facts = installedEverywhere();
    facts.updateAvailable = true;
    EXPECT_EQ(sentence(facts), "You have 2.0.0; 2.1.0 is available.");
    EXPECT_EQ(sentence(ProductStatusFacts{}), "Not installed on this computer yet.");
}

}  // namespace

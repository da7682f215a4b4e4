/*
 * Translates messages into the language in force and compares them with the expected texts, first
 * whole, then by pattern, then sentence by sentence. The language and the installed wording are
 * global: tests set them, translate reads them, and the fixture restores the default wording and
 * French. A message that cannot be translated in full must come back exactly as received. The
 * limits on value length, splitting depth and time are tested at their edges, and matchPattern is
 * also tested by itself.
 */
#include "app/look/translation.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/look/text_lookup.h"
#include "app/look/text_table.h"
#include "app/look/wording.h"

namespace {

using namespace torva::nexory;
using namespace torva::nexory::appearance;

juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

// Tests may install a changed wording or switch the language without cleaning up: TearDown
// restores both, even after a failed assertion.
class Translation : public ::testing::Test {
protected:
    void TearDown() override {
        installWording(makeDefaultWording());
        currentLanguage = Language::french;
    }
    // Names only the target language; the message may be in either. The language stays set after
    // the call, until the next call or TearDown.
    static juce::String in(Language language, const char* message) {
        currentLanguage = language;
        return appearance::translate(utf8(message));
    }
};

TEST_F(Translation, Messages) {
    struct Case {
        Language to;
        const char* message;
        const char* expected;
    };
    const Case cases[] = {
        // Exact texts, either way.
        {Language::french, "Incorrect email or password.", "E-mail ou mot de passe incorrect."},
        {Language::english, "E-mail ou mot de passe incorrect.", "Incorrect email or password."},
        // Pattern texts, values carried over.
        {Language::english, "Mise à jour 2 sur 5", "Updating 2 of 5"},
        {Language::french, "Updating 2 of 5", "Mise à jour 2 sur 5"},
        {Language::english, "Sonwick 2.1 est disponible", "Sonwick 2.1 is available"},
        // The former name of the folder settings, white space at the ends.
        {Language::english,
         " Le dossier choisi pour le VST3 n’est pas accessible. Vérifiez-le dans Mon compte, Préférences. Aucun plugin "
         "remplacé. ",
         "The folder chosen for VST3 isn’t accessible. Check it in My account → Installation. No plugin was replaced."},
        // Sentence by sentence, rejoined with one blank.
        {Language::english, "Vos plugins sont à jour. Aucune version antérieure ne sera installée.",
         "Your plugins are up to date. No older version will be installed."},
        {Language::french, "Incorrect email or password.   Check your email address.",
         "E-mail ou mot de passe incorrect. Vérifiez votre adresse e-mail."},
        // Nothing known: exactly as received.
        {Language::english, "  Le serveur dort.\t", "  Le serveur dort.\t"},
        {Language::english, "Vos plugins sont à jour. Le serveur dort.", "Vos plugins sont à jour. Le serveur dort."},
        {Language::french, "", ""},
        {Language::french, " \n\t ", " \n\t "},
    };
    for (const auto& c : cases) EXPECT_EQ(in(c.to, c.message), utf8(c.expected)) << c.message;
}

TEST_F(Translation, AMessageInTheLanguageInForceGivesTheWordingsText) {
    auto wording = makeDefaultWording();
    // The first index is the language, 0 for French and 1 for English, the second the position of
    // the text. Positions are written as numbers, so a text inserted before this one means
    // changing the number here.
    wording->texts[0][184] = utf8("Identifiants refusés.");
    installWording(wording);
    // The message is already French, yet it is looked up: the built-in text finds the position,
    // and the wording gives what stands there now.
    EXPECT_EQ(in(Language::french, "E-mail ou mot de passe incorrect."), utf8("Identifiants refusés."));
    // The patterns are the built-in texts; what is filled in is the wording's.
    wording = makeDefaultWording();
    wording->texts[1][79] = "Step {done}/{total}";
    installWording(wording);
    // The built-in French pattern yields done = 2 and total = 5, which fill "Step {done}/{total}".
    EXPECT_EQ(in(Language::english, "Mise à jour 2 sur 5"), "Step 2/5");
    // The wording's own text is not a pattern, so "Step 2/5" matches nothing and comes back as it
    // was.
    EXPECT_EQ(in(Language::english, "Step 2/5"), "Step 2/5");
}

TEST_F(Translation, PatternValuesAreShortSingleSentences) {
    const juce::String longName = juce::String::repeatedString("x", 121);
    // A value of 121 characters is one too many; the same message with 120 is translated below.
    // The pointer from toRawUTF8 belongs to a temporary string, which lives until the call has
    // returned.
    EXPECT_EQ(in(Language::english, (longName + " 2.1 est disponible").toRawUTF8()), longName + " 2.1 est disponible");
    // The name would have to run across the end of a sentence. Splitting does not help either:
    // "Pro 2.1 est disponible" alone would match, but "Son wick." is unknown, and one unknown part
    // leaves the whole message untouched.
    EXPECT_EQ(in(Language::english, "Son wick. Pro 2.1 est disponible"), "Son wick. Pro 2.1 est disponible");
    const juce::String name120 = juce::String::repeatedString("x", 120);
    EXPECT_EQ(in(Language::english, (name120 + " 2.1 est disponible").toRawUTF8()), name120 + " 2.1 is available");
}

TEST_F(Translation, SplittingNestsFourLevels) {
    // Sixteen sentences split into halves four times over; a seventeenth
    // leaves a part that would need a fifth level.
    const auto sentences = [](int count) {
        juce::StringArray list;
        for (int i = 0; i < count; ++i) list.add(utf8("Vos plugins sont à jour."));
        return list.joinIntoString(" ");
    };
    const auto english = [](int count) {
        juce::StringArray list;
        for (int i = 0; i < count; ++i) list.add("Your plugins are up to date.");
        return list.joinIntoString(" ");
    };
    currentLanguage = Language::english;
    // Halving gives 8, 4, 2 and 1 sentences, so the fourth split reaches single known texts.
    EXPECT_EQ(appearance::translate(sentences(16)), english(16));
    // With 17, one half holds at least 9 sentences, then 5, 3 and 2: after four splits a pair is
    // left that may not be split again.
    EXPECT_EQ(appearance::translate(sentences(17)), sentences(17));
    // The second argument is the depth already reached. From depth 3 the pair can still be split
    // once, into single sentences at depth 4.
    EXPECT_FALSE(currentWording()->translate(sentences(2), 4).has_value());  // whole only at depth 4
    EXPECT_TRUE(currentWording()->translate(sentences(2), 3).has_value());
}

TEST_F(Translation, LongMessagesComeBackQuickly) {
    // Sixty untranslatable sentences: every part of every part would be
    // tried again and again without remembering the answers.
    juce::StringArray unknown, known;
    for (int i = 0; i < 60; ++i) unknown.add("Zork " + juce::String(i) + ".");
    // Each sentence is known, but 64 of them halved four times still leave parts of 4, so this
    // message must come back unchanged as well.
    for (int i = 0; i < 64; ++i) known.add(utf8(i % 2 ? "Vos plugins sont à jour." : "Aucune version antérieure ne sera installée."));
    juce::StringArray beyondTheCap;
    for (int i = 0; i < 400; ++i) beyondTheCap.add("Zork.");
    // A wording that knows a text with far more places to split than are
    // ever tried still finds it whole.
    auto wording = makeDefaultWording();
    // Any valid row would do, as long as the check below reads the English text of the same one.
    wording->textIndex[beyondTheCap.joinIntoString(" ") + " Fin."] = 766;
    installWording(wording);

    const auto started = std::chrono::steady_clock::now();
    currentLanguage = Language::english;
    EXPECT_EQ(appearance::translate(unknown.joinIntoString(" ")), unknown.joinIntoString(" "));
    EXPECT_EQ(appearance::translate(known.joinIntoString(" ")), known.joinIntoString(" "));
    EXPECT_EQ(appearance::translate(beyondTheCap.joinIntoString(" ")), beyondTheCap.joinIntoString(" "));
    // The message ends in a blank that the indexed text lacks: the ends are trimmed before the
    // whole text is looked up.
    EXPECT_EQ(appearance::translate(beyondTheCap.joinIntoString(" ") + " Fin. "), utf8(textTable()[766].english));
    // One limit for all four translations together, on a clock that changes of the system time do
    // not move.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST(PatternMatch, Cases) {
    struct Case {
        const char* message;
        const char* pattern;
        bool matches;
        juce::StringArray values;
    };
    // A value stops at the first place where the literal text after it occurs: "Sonwick Pro 2.1"
    // gives "Sonwick" and "Pro 2.1", not "Sonwick Pro" and "2.1". The last value takes what
    // remains, hence "5 sur 9" for the total.
    const Case cases[] = {
        {"Sonwick 2.1 est disponible", "{name} {version} est disponible", true, {"Sonwick", "2.1"}},
        {"Sonwick Pro 2.1 est disponible", "{name} {version} est disponible", true, {"Sonwick", "Pro 2.1"}},
        {" 2.1 est disponible", "{name} {version} est disponible", false, {}},
        {"a b", "{x} {y}", false, {}},                       // literal text under four characters
        {"ab est là", "{x}{y} est là", false, {}},           // side by side never match
        {"Version .", "Version {version}.", false, {}},      // an empty value
        {"Version 2.", "Version {version}.", true, {"2"}},
        {"Version 2", "Version {version}.", false, {}},
        {"Plain text", "Plain text", false, {}},           // no placeholder
        {"A x\ny B", "A {v} B", false, {}},                 // no line feed in a value
        {"Son wick. Pro 2.1 est disponible", "{name} {version} est disponible", false, {}},
        {"Mise à jour 2 sur 5 sur 9", "Mise à jour {done} sur {total}", true, {"2", "5 sur 9"}},
        {"{open", "{open", false, {}},
    };
    for (const auto& c : cases) {
        // Both lists start with a leftover entry, to show that a match replaces old contents and
        // that a failed match leaves no names behind.
        juce::StringArray names{"stale"}, values{"stale"};
        const bool matched = matchPattern(utf8(c.message), utf8(c.pattern), names, values);
        EXPECT_EQ(matched, c.matches) << c.message << " / " << c.pattern;
        if (c.matches) EXPECT_EQ(values, c.values) << c.message;
        if (!c.matches) EXPECT_TRUE(names.isEmpty());
    }
    juce::StringArray names, values;
    ASSERT_TRUE(matchPattern("Updating 2 of 5", "Updating {done} of {total}", names, values));
    // Names come in the order of the pattern, so names[i] belongs to values[i].
    EXPECT_EQ(names, juce::StringArray({"done", "total"}));
}

}  // namespace

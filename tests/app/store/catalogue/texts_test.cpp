// The catalogue model's sentences, in both languages.
#include <gtest/gtest.h>

#include "app/look/language.h"
#include "app/look/text_lookup.h"
#include "app/store/catalogue/beta_release.h"
#include "app/store/formats/format_texts.h"
#include "app/store/catalogue/home_card.h"
#include "app/store/catalogue/product_record.h"
#include "app/store/catalogue/status_texts.h"
#include "tests/app/store/store_test_support.h"

namespace {

using namespace torva::nexory;
using namespace store_testing;
using appearance::Language;
using ui::Text;

// The language is global state, so SetUp() must choose it before any text is looked up, and
// TearDown() puts French back so that later tests do not inherit English.
class Texts : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override { appearance::currentLanguage = GetParam(); }
    void TearDown() override { appearance::currentLanguage = Language::french; }
    bool french() const { return GetParam() == Language::french; }
};

// Runs each TEST_P twice, once per language. Most expectations go through ui::text() or
// ui::textWith(), which read the same global language as the code under test.
INSTANTIATE_TEST_SUITE_P(BothLanguages, Texts, ::testing::Values(Language::french, Language::english));

// Each fixture case becomes a session with one product "p", whose card is compared with the case's
// "expect" object.
TEST_P(Texts, HomeCardsOfTheFixture) {
    const juce::var cases = fixture("home-cards.json")["cases"];
    for (const auto& c : *cases.getArray()) {
        SCOPED_TRACE(c["name"].toString().toStdString());
        ui::Session session;
        session.origin = text(c, "origin", "https://store.example");
        session.installed = installedOf(c);
        // The object is reference-counted; the juce::var built from it further down takes
        // ownership, so it is not deleted by hand.
        auto* record = new juce::DynamicObject();
        record->setProperty("productId", "p");
        record->setProperty("isPublic", true);
        record->setProperty("coverPath", "/api/nexory/catalog-media/cover");
        if (!flagOf(c, "noBuild", false)) record->setProperty("installation", descriptorOf(json(R"({"formats": ["vst3"]})")));
        // Applied after the defaults, so a case can override any of them, such as "isPublic", as
        // well as add members.
        if (auto* extra = c["record"].getDynamicObject())
            for (const auto& member : extra->getProperties()) record->setProperty(member.name, member.value);
        session.products = {productOf("p", juce::var(record), flagOf(c, "owned", true))};
        if (flagOf(c, "migration", false)) session.migration.products = {"p"};
        const auto card = ui::homeCardState(session, session.products[0]);
        const juce::var expect = c["expect"];
        // A case without "expect" states that the product must get no card at all.
        if (expect.isVoid()) {
            EXPECT_FALSE(card) << card->label;
            continue;
        }
        ASSERT_TRUE(card);
        EXPECT_EQ(card->key, "p");
        EXPECT_EQ(card->coverPath, "/api/nexory/catalog-media/cover");
        // The fixture stores the label as the number of a Text value, so inserting or reordering
        // values in that enum shifts what these cases expect.
        EXPECT_EQ(card->label, ui::textWith(static_cast<Text>(static_cast<int>(expect["label"])), {{"version", expect["version"].toString()}}));
        EXPECT_EQ(card->version, expect["version"].toString());
        // These flags are compared only where the case names them; otherwise they are left
        // unchecked.
        if (expect.hasProperty("offersBeta")) EXPECT_EQ(card->offersBeta, static_cast<bool>(expect["offersBeta"]));
        if (expect.hasProperty("notInstalled")) EXPECT_EQ(card->notInstalled, static_cast<bool>(expect["notInstalled"]));
        if (expect.hasProperty("alpha")) EXPECT_EQ(card->alpha, static_cast<bool>(expect["alpha"]));
    }
}

// The second argument of displayName() asks for articles. They appear only in French, where "le"
// is shortened before AU and AAX; in English the flag changes nothing.
TEST_P(Texts, FormatNamesInSentences) {
    EXPECT_EQ(formats::label("au"), "AU");
    EXPECT_EQ(formats::label("vst2"), "VST2");
    EXPECT_EQ(formats::label("clap"), "CLAP");
    const juce::String et = ui::text(Text::prefFormatsAnd);
    EXPECT_EQ(et, french() ? "et" : "and");
    EXPECT_EQ(formats::displayName({"vst3", "aax"}, true),
              french() ? juce::String::fromUTF8("le VST3 et l\xe2\x80\x99" "AAX") : juce::String("VST3 and AAX"));
    EXPECT_EQ(formats::displayName({"vst3", "aax"}, false), "VST3 " + et + " AAX");
    EXPECT_EQ(formats::displayName({"au", "vst3", "clap"}, true),
              french() ? juce::String::fromUTF8("l\xe2\x80\x99" "AU, le VST3 et le CLAP") : juce::String("AU, VST3 and CLAP"));
    EXPECT_EQ(formats::displayName({"clap"}, false), "CLAP");
    EXPECT_EQ(formats::displayName({}, true), "");

    // The boolean selects between the Windows and Mac sentences for AAX. An unknown format falls
    // back to the VST2 hint.
    EXPECT_EQ(formats::dawHint("aax", true), ui::text(Text::prefFormatsDawAaxWin));
    EXPECT_EQ(formats::dawHint("aax", false), ui::text(Text::prefFormatsDawAaxMac));
    EXPECT_EQ(formats::dawHint("vst3", true), ui::text(Text::prefFormatsDawVst3));
    EXPECT_EQ(formats::dawHint("anything", true), ui::text(Text::prefFormatsDawVst2));

    // One product is named in the question, while several are only counted: "Aurelia" and "Dune"
    // give n = 2.
    EXPECT_EQ(formats::removalQuestion({"vst3", "aax"}, {"Aurelia"}),
              ui::textWith(Text::prefFormatsAskOne, {{"formats", formats::displayName({"vst3", "aax"}, true)}, {"product", "Aurelia"}}));
    EXPECT_EQ(formats::removalQuestion({"vst2"}, {"Aurelia", "Dune"}),
              ui::textWith(Text::prefFormatsAskMany, {{"formats", formats::displayName({"vst2"}, true)}, {"n", "2"}}));
    EXPECT_EQ(ui::firstWord("install vst3 done"), "install");
    // A word counts only when a space follows it, so a single word on its own gives an empty
    // string.
    EXPECT_EQ(ui::firstWord("install"), "");
}

TEST_P(Texts, NotesUnderAFormatRow) {
    using Row = ui::FormatsView::Row;
    // Flattens the notes to strings, marking warnings with "! " so that one comparison covers
    // text, order and severity.
    const auto notes = [](const Row& row) {
        juce::StringArray out;
        for (const auto& note : formats::rowNotes(row)) out.add((note.warning ? "! " : "") + note.text);
        return out;
    };
    EXPECT_TRUE(notes(Row{"vst3", true, 0, 0}).isEmpty());
    EXPECT_EQ(notes(Row{"vst3", false, 1, 0}), juce::StringArray({ui::text(Text::prefFormatsStillOne)}));
    // A format switched off reports the copies still present and ignores the missing ones: 4 and 2
    // give only the note for 4. Switched on, it is the reverse, as 3 and 1 below give only the
    // note for one missing.
    EXPECT_EQ(notes(Row{"vst3", false, 4, 2}), juce::StringArray({ui::textWith(Text::prefFormatsStill, {{"n", "4"}})}));
    EXPECT_EQ(notes(Row{"clap", true, 3, 1}), juce::StringArray({ui::text(Text::prefFormatsMissingOne)}));
    EXPECT_EQ(notes(Row{"clap", true, 0, 5}), juce::StringArray({ui::textWith(Text::prefFormatsMissing, {{"n", "5"}})}));
    // AU warns when switched off even with both counts at zero.
    EXPECT_EQ(notes(Row{"au", false, 0, 0}), juce::StringArray({"! " + ui::text(Text::prefFormatsAuWarn)}));
    // The refusal lives in shared state that rowNotes() reads, so it is cleared at the end, or it
    // would reach later tests. It affects only the row of the named format and comes before the
    // note on missing copies.
    formats::current().refused = "vst3";
    EXPECT_EQ(notes(Row{"vst3", true, 0, 2}).joinIntoString("|"),
              "! " + ui::text(Text::prefFormatsLast) + "|" + ui::textWith(Text::prefFormatsMissing, {{"n", "2"}}));
    EXPECT_TRUE(notes(Row{"clap", true, 0, 0}).isEmpty());
    formats::current().refused.clear();
}

// A plugin gets no kind text, since only software and content are labelled. A closed beta is
// tagged as alpha and an open one as beta; without a stage the text must still contain the
// version.
TEST_P(Texts, KindsStagesAndStatuses) {
    EXPECT_EQ(ui::kindText(productOf("p", json(R"({"kind": "desktop_app"})"))), ui::text(Text::kindSoftware));
    EXPECT_EQ(ui::kindText(productOf("p", json(R"({"kind": "digital_content"})"))), ui::text(Text::kindContent));
    EXPECT_EQ(ui::kindText(productOf("p", json(R"({"kind": "plugin"})"))), "");
    EXPECT_EQ(ui::betaStageText(productOf("p", json(R"({"stage": "beta_closed"})")), "0.9"),
              ui::textWith(Text::betaAlphaTag, {{"version", "0.9"}}));
    EXPECT_EQ(ui::betaStageText(productOf("p", json(R"({"stage": "beta_open"})")), "0.9"),
              ui::textWith(Text::betaTag, {{"version", "0.9"}}));
    EXPECT_TRUE(ui::betaStageText(productOf("p", json("{}")), "0.9").contains("0.9"));

    EXPECT_EQ(agentStatusTextNumber(ReplyStatus::timeout), ui::text(Text::statusTimeout));
    EXPECT_EQ(agentStatusTextNumber(static_cast<std::uint16_t>(13)), ui::text(Text::statusInternalError));
    // A number without a text of its own, such as 99, gets the same sentence as 13.
    EXPECT_EQ(agentStatusTextNumber(static_cast<std::uint16_t>(99)), ui::text(Text::statusInternalError));
    // For these it is enough that some text exists; the number is printed on failure to tell which
    // one came back empty.
    for (int status : {0, 1, 4, 5, 7, 8, 9, 12, 14, 15, 16})
        EXPECT_TRUE(agentStatusTextNumber(static_cast<std::uint16_t>(status)).isNotEmpty()) << status;
}

}  // namespace

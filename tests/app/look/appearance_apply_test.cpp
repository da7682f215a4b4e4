/*
 * Checks how an appearance document turns into the colours, metrics, options, texts and layout in
 * force. Each test hands a parsed document straight to apply, without the whole-document check of
 * validate, then reads the result back through the look-ups. One unusable value therefore falls
 * back on its own while its neighbours still take effect. What apply sets is shared by the whole
 * process, so the fixture puts the built-in appearance and the French language back after each
 * test.
 */
#include "app/look/appearance_apply.h"

#include <gtest/gtest.h>

#include "app/look/appearance_document.h"
#include "app/look/colour_rules.h"
#include "app/look/page_layout.h"
#include "app/look/text_table.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/wording.h"

namespace {

using namespace torva::nexory;
using namespace torva::nexory::appearance;

// Decodes as UTF-8, so accented characters in a test's text reach the parser intact.
juce::var json(const std::string& text) { return juce::JSON::parse(juce::String::fromUTF8(text.c_str())); }

// The sections must hold at least one member, since the comma before them is already written.
juce::var document(const std::string& sections) { return json("{\"appearanceVersion\": 1, " + sections + "}"); }

juce::uint32 argb(const char* token) { return colour(token).getARGB(); }

// Starts from the built-in state only because the test before it cleaned up; there is no SetUp
// that resets it.
class AppearanceApply : public ::testing::Test {
protected:
    // A void document brings every default back. The language is a separate global that apply
    // leaves alone, so it has to be reset here as well, or a test that ends in English would
    // change the texts read by the next one.
    void TearDown() override {
        apply({});
        currentLanguage = Language::french;
    }
};

TEST_F(AppearanceApply, GivenColoursTakeTheirAlphaAndTheRestTheirDefaults) {
    apply(document(R"("colors": {"block": "#102030", "shadow": "#11223344", "side": "#zzzzzz"})"));
    EXPECT_EQ(argb("block"), 0xFF102030u);
    // Documents write the alpha last and JUCE keeps it first: #11223344 is colour 112233 with
    // alpha 44, hence 0x44112233. Six digits, as for block, give alpha FF.
    EXPECT_EQ(argb("shadow"), 0x44112233u);
    EXPECT_EQ(argb("side"), 0xFF0E0D0Bu);  // unusable: default
    EXPECT_EQ(argb("app"), 0xFF0B0A09u);
}

TEST_F(AppearanceApply, AnAccentDerivesItsFamily) {
    apply(document(R"("colors": {"accent": "#3366FF"})"));
    EXPECT_EQ(argb("accent"), 0xFF3366FFu);
    // 18 % of the way towards the default text colour F3F0E9, as JUCE blends.
    EXPECT_EQ(argb("accentHover"), 0xFF557EFBu);
    EXPECT_EQ(argb("accentInk"), 0xFFFFFFFFu);  // a dark accent carries white
    // The three derived tints keep the accent's RGB and change only the alpha: 1F is 31 of 255,
    // about 12 %, 33 is 20 % and 61 is 97 of 255, about 38 %.
    EXPECT_EQ(argb("accentSoft"), 0x1F3366FFu);
    EXPECT_EQ(argb("accentSoftHover"), 0x333366FFu);
    EXPECT_EQ(argb("accentLine"), 0x613366FFu);
    // Nothing given for the error colour: its soft colour keeps its default.
    EXPECT_EQ(argb("errorSoft"), 0x1AFF9A8Bu);

    // Each apply starts again from the defaults, so the accent has to be given once more beside
    // the hover colour.
    apply(document(R"("colors": {"accent": "#3366FF", "accentHover": "#010203"})"));
    EXPECT_EQ(argb("accentHover"), 0xFF010203u);  // given wins over derived
}

TEST_F(AppearanceApply, ABrightAccentCarriesItsOwnColourDarkened) {
    apply(document(R"("colors": {"accent": "#EABE3F"})"));
    const juce::Colour ink = colour("accentInk");
    EXPECT_EQ(ink.getAlpha(), 255);
    // The ink is the accent at 12 % of each channel: 234 gives 28.08, 190 gives 22.8 and 63 gives
    // 7.56. The tolerance of 1.5 leaves room for rounding to whole channel values.
    EXPECT_NEAR(ink.getRed(), 0xEA * 0.12, 1.5);
    EXPECT_NEAR(ink.getGreen(), 0xBE * 0.12, 1.5);
    EXPECT_NEAR(ink.getBlue(), 0x3F * 0.12, 1.5);
}

TEST_F(AppearanceApply, TextsThatDoNotStandOutBecomeBlackOrWhite) {
    apply(document(R"("colors": {"text": "#202020"})"));
    EXPECT_EQ(argb("text"), 0xFFFFFFFFu);  // fails 4.5:1 on the dark window

    // Text equal to its background has a contrast of 1:1, the lowest there is, so the chip must be
    // among the surfaces a hint is measured against.
    apply(document(R"("colors": {"hint": "#141312"})"));  // the chip colour itself
    EXPECT_EQ(argb("hint"), 0xFFFFFFFFu);

    // The surfaces given in the same document count, not the default dark ones. On white, EEEEEE
    // is nearly invisible; black reaches 21:1 and white only 1:1, so the replacement turns from
    // white to black.
    apply(document(R"("colors": {"app": "#FFFFFF", "side": "#FFFFFF", "block": "#FFFFFF", "field": "#FFFFFF",
                                 "chip": "#FFFFFF", "text": "#EEEEEE"})"));
    EXPECT_EQ(argb("text"), 0xFF000000u);  // on white, black stands out more

    apply(document(R"("colors": {"text": "#F3F0E9"})"));
    EXPECT_EQ(argb("text"), 0xFFF3F0E9u);  // readable: kept
}

TEST_F(AppearanceApply, LuminanceAndContrast) {
    EXPECT_FLOAT_EQ(luminance(0xFFFFFFFF), 1.0f);
    EXPECT_FLOAT_EQ(luminance(0xFF000000), 0.0f);
    EXPECT_FLOAT_EQ(luminance(0x00FFFFFF), 1.0f);  // alpha ignored
    EXPECT_NEAR(contrastRatio(juce::Colours::white, juce::Colours::black), 21.0, 1e-9);
    // This grey falls just short of the 4.5:1 that texts need, which makes it a good probe for the
    // precision of the formula.
    EXPECT_NEAR(contrastRatio(juce::Colour(0xFF777777), juce::Colours::white), 4.48, 0.01);
}

TEST_F(AppearanceApply, MetricsAreClampedAndRoundedToEven) {
    struct Case {
        const char* given;
        const char* name;
        double expected;
    };
    // Values out of range move to the nearest bound: 100 becomes 200 and 400 becomes 320. Halves
    // go to the even neighbour, so 250.5 gives 250 while 251.5 gives 252. A value of the wrong
    // type is not converted: the text "4" leaves 5 columns and true leaves the default ratio. The
    // f suffixes matter, because 1.1f widened to double differs from 1.1 and the comparison below
    // is made in double.
    const Case cases[] = {
        {R"({"sidebar.width": 100})", "sidebar.width", 200},
        {R"({"sidebar.width": 250.5})", "sidebar.width", 250},
        {R"({"sidebar.width": 251.5})", "sidebar.width", 252},
        {R"({"sidebar.width": 400})", "sidebar.width", 320},
        {R"({"grid.maxColumns": "4"})", "grid.maxColumns", 5},
        {R"({"grid.maxColumns": 100000.5})", "grid.maxColumns", 5},
        {R"({"font.scale": 0.5})", "font.scale", 0.85f},
        {R"({"font.scale": 1.1})", "font.scale", 1.1f},
        {R"({"card.imageRatio": true})", "card.imageRatio", 0.5410256f},
    };
    for (const auto& c : cases) {
        apply(document(std::string("\"metrics\": ") + c.given));
        EXPECT_DOUBLE_EQ(metric(c.name), c.expected) << c.given;
    }
    apply(document(R"("metrics": {"font.scale": 1.1})"));
    EXPECT_FLOAT_EQ(textZoom(), 1.1f);
    apply({});
    EXPECT_FLOAT_EQ(textZoom(), 1.0f);
    EXPECT_EQ(metrics().pagePadding, 32);
}

TEST_F(AppearanceApply, OptionsTakeOnlyTheirOwnValues) {
    // Types are strict in both directions: true is no side, and the text "false" does not switch
    // the status off. A refused option keeps its default without disturbing the others.
    apply(document(R"("options": {"shape.primary": "Pill", "shape.chip": "pill", "window.chrome": "dark",
                                  "sidebar.side": true, "brand.showSymbol": false, "usage.accepted": true,
                                  "card.showStatus": "false"})"));
    EXPECT_EQ(options().shapePrimary, "cut");  // values are case-sensitive
    EXPECT_EQ(options().shapeChip, "pill");
    EXPECT_EQ(options().windowChrome, "dark");
    EXPECT_EQ(options().sidebarSide, "left");
    EXPECT_FALSE(options().brandShowSymbol);
    EXPECT_TRUE(options().usageAccepted);
    EXPECT_TRUE(options().cardShowStatus);
    apply({});
    EXPECT_TRUE(options().brandShowSymbol);
    EXPECT_FALSE(options().usageAccepted);
}

TEST_F(AppearanceApply, TextOverridesFollowTheParagraphFlag) {
    const std::string plain301(301, 'x');
    const std::string paragraph1200(1200, 'y');
    // The home label loses its outer blanks and its inner tab becomes a space. The 301 characters
    // are too many for a plain label, while 1200 are fine for a paragraph. A text of blanks alone
    // counts as not given, and an unknown key is passed over.
    apply(document("\"texts\": {\"nav.home\": \"  D\\u00e9part\\tici\\n \", \"nav.plugins\": \"" + plain301 +
                   "\", \"bell.empty\": \"" + paragraph1200 + "\", \"nav.help\": \" \\n \", \"no.such\": \"x\"}, "
                   "\"textsEn\": {\"nav.home\": \"Start\", \"bell.empty\": \"Line one\\nline two\", "
                   "\"updates.allProgress\": \"{done}/{total}\"}"));
    currentLanguage = Language::french;
    EXPECT_EQ(ui::text(ui::Text::navHome), juce::String::fromUTF8("Départ ici"));
    // Rows are addressed by position in the built-in table, here 25 and 29, and 2 and 79 further
    // down; adding or moving a row means adjusting these numbers.
    EXPECT_EQ(ui::text(ui::Text::navPlugins), juce::String::fromUTF8(textTable()[25].french));
    EXPECT_EQ(ui::text(ui::Text::bellEmpty), juce::String(paragraph1200));
    EXPECT_EQ(ui::text(ui::Text::navHelp), juce::String::fromUTF8(textTable()[29].french));
    currentLanguage = Language::english;
    EXPECT_EQ(ui::text(ui::Text::navHome), "Start");
    EXPECT_EQ(ui::text(ui::Text::bellEmpty), "Line one\nline two");  // a paragraph keeps its line feeds
    // The look-up maps still describe the built-in table.
    EXPECT_EQ(ui::text(ui::Text::updatesAllProgress), "{done}/{total}");
    EXPECT_EQ(currentWording()->textIndex.count("{done}/{total}"), 0u);
    EXPECT_EQ(currentWording()->textIndex.at("Updating {done} of {total}"), 79);

    apply({});
    // Still in English here, so the English column is the one to compare with.
    EXPECT_EQ(ui::text(ui::Text::navHome), juce::String::fromUTF8(textTable()[2].english));
}

TEST_F(AppearanceApply, LayoutAndRecord) {
    // The counter runs on through the whole process and every TearDown raises it too, so only
    // differences from this reading mean anything.
    const int before = current().changes;
    apply(document(R"("revision": 7, "layout": {"topbar": ["bell"]})"));
    // The document names only the bell, yet the updates entry is put back in front of it; search
    // may be left out.
    EXPECT_EQ(appearance::layout().topbar, juce::StringArray({"updates", "bell"}));
    EXPECT_FALSE(current().isDefault);
    EXPECT_EQ(current().revision, 7);
    EXPECT_EQ(current().changes, before + 1);

    // Going back to the defaults counts as a change like any other, while the revision returns to
    // 0.
    apply({});
    EXPECT_EQ(appearance::layout().topbar, juce::StringArray({"updates", "search", "bell"}));
    EXPECT_TRUE(current().isDefault);
    EXPECT_EQ(current().revision, 0);
    EXPECT_EQ(current().changes, before + 2);
}

}  // namespace

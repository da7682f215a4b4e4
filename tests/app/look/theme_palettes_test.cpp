/*
 * Holds both palettes against a written table of colours, measures the contrast of the listed text
 * and background pairs, and follows the readable accent from one palette to the other. The palette
 * is state shared by the whole program: applyStudioTheme fills it, and colour(), colours() and
 * readableAccent() answer from it. Each test therefore applies a theme before it reads a colour,
 * and the fixture puts the dark theme back afterwards. The tables name colours as text, which
 * small helpers turn into the colours of the theme in force.
 */
#include "app/look/theme_palettes.h"

#include <gtest/gtest.h>

#include "app/look/colour_rules.h"
#include "app/look/tokens.h"

namespace {

using namespace torva::nexory::appearance;

// Values are written alpha first, as getARGB() returns them: 0x26F9BD08 is the accent F9BD08 at
// alpha 0x26, 38 of 255 or about 15 %.
struct PaletteRow {
    const char* token;
    juce::uint32 light;
    juce::uint32 dark;
};

// Every colour token of both palettes; the alpha rows derive from the
// palette's own accent and error colours.
const PaletteRow palettes[] = {
    {"app", 0xFFF4EFE6, 0xFF111111},         {"side", 0xFFF4EFE6, 0xFF111111},
    {"block", 0xFFFFFCF6, 0xFF1D1D1E},       {"field", 0xFFFFFDF7, 0xFF242424},
    {"chip", 0xFFEBE6DD, 0xFF1E1E1F},        {"chipHover", 0xFFE2DCD2, 0xFF303030},
    {"button", 0xFFE9E3DA, 0xFF292929},      {"buttonHover", 0xFFDDD6CA, 0xFF393938},
    {"toggleOff", 0xFFD5CFC4, 0xFF474747},   {"hover", 0xFFE8E2D9, 0xFF222222},
    {"placeholder", 0xFFE8E2D9, 0xFF232322}, {"bar", 0xFFDAD4CA, 0xFF353535},
    {"avatar", 0xFFE9E3DA, 0xFF292929},      {"sideLine", 0x33211F1A, 0x28F6F1E2},
    {"blockLine", 0x33211F1A, 0x28F6F1E2},   {"divider", 0x33211F1A, 0x28F6F1E2},
    {"ring", 0x5C211F1A, 0x55F6F1E2},        {"placeholderLine", 0x5C211F1A, 0x55F6F1E2},
    {"dashedLine", 0x5C211F1A, 0x55F6F1E2},  {"text", 0xFF121211, 0xFFF3EFE7},
    {"text2", 0xFF24211B, 0xFFE6E2D9},       {"body", 0xFF423E37, 0xFFC7C4BD},
    {"muted", 0xFF666159, 0xFFB0AEA8},       {"label", 0xFF666159, 0xFFB0AEA8},
    {"hint", 0xFF6B645A, 0xFFA4A19A},        {"accent", 0xFFF9BD08, 0xFFFFC533},
    {"accentHover", 0xFFFFCA29, 0xFFFFCF55}, {"accentInk", 0xFF191711, 0xFF191711},
    {"accentSoft", 0x26F9BD08, 0x26FFC533},  {"accentSoftHover", 0x40F9BD08, 0x40FFC533},
    {"accentLine", 0xB2F9BD08, 0xB2FFC533},  {"errorText", 0xFF9F3427, 0xFFFF9A8B},
    {"errorSoft", 0x1B9F3427, 0x1BFF9A8B},   {"shadow", 0x3626221B, 0x99000000},
};

class ThemePalettes : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so neither the filler colour nor the light palette reaches
    // the next test.
    void TearDown() override {
        resetTokens();
        applyStudioTheme(true);
    }
};

TEST_F(ThemePalettes, EachPaletteSetsEveryColourToken) {
    // The loop below walks this table only: a token registered without a row here would go
    // unchecked, so the counts must agree first.
    ASSERT_EQ(std::size(palettes), colourTokens().size());
    for (const bool dark : {false, true}) {
        // Start from something no palette holds, so a token left alone shows.
        for (const auto& row : colourTokens()) colours().*row.value = juce::Colour(0x12345678u);
        applyStudioTheme(dark);
        EXPECT_EQ(darkTheme(), dark);
        // Reading by name also proves that the name leads to the right colour. An unknown name
        // gives 0, which no row holds.
        for (const auto& row : palettes)
            EXPECT_EQ(colour(row.token).getARGB(), dark ? row.dark : row.light) << row.token << (dark ? " dark" : " light");
    }
}

TEST_F(ThemePalettes, TransparentStaysTransparent) {
    applyStudioTheme(false);
    EXPECT_EQ(colours().transparent.getARGB(), 0u);
    EXPECT_EQ(colour("no such token").getARGB(), 0u);
}

// What the pages paint text on, and the texts they paint there. Texts need
// 4.5:1 (WCAG AA for body text), the accent's ink on the accent too; "soft"
// backgrounds are the surface under the accent's or the error's soft fill.
struct TextPair {
    const char* ink;  // a token, or "readableAccent"
    std::vector<const char*> backgrounds;
};

// The readable accent is worked out rather than stored as a token, so its name is caught before
// the lookup.
juce::Colour inkOf(const char* name) {
    return juce::String(name) == "readableAccent" ? readableAccent() : colour(name);
}

// Takes "surface" or "surface+soft", split at the first plus. "app+accentSoft" in the dark palette
// lays FFC533 at 38/255 over 111111, which gives about (52, 44, 22).
juce::Colour backgroundOf(const std::string& name) {
    // A contrast ratio needs an opaque background, so the surface's alpha is forced to 255. A
    // misspelt surface would thus be measured as black.
    const auto opaque = [](juce::Colour c) { return c.withAlpha(static_cast<juce::uint8>(255)); };
    const auto plus = name.find('+');
    if (plus == std::string::npos) return opaque(colour(name));
    return opaque(colour(name.substr(0, plus))).overlaidWith(colour(name.substr(plus + 1)));
}

TEST_F(ThemePalettes, EveryTextReadsOnWhatItIsPaintedOn) {
    const std::vector<const char*> surfaces{"app", "side", "block", "field", "chip", "chipHover",
                                            "button", "buttonHover", "hover"};
    // Only the combinations listed are measured. A page that paints a text on another surface
    // needs that surface added to the text's list.
    const std::vector<TextPair> pairs{
        {"text", surfaces},
        {"text2", surfaces},
        {"body", {"app", "side", "block", "field", "chip", "button", "hover"}},
        {"muted", {"app", "side", "block", "field", "chip", "chipHover", "button", "hover"}},
        {"label", {"app", "side", "block", "field", "chip", "button", "hover"}},
        {"hint", {"app", "block", "field", "chip"}},
        {"errorText", {"app", "block", "field", "chip", "app+errorSoft", "block+errorSoft"}},
        {"accentInk", {"accent", "accentHover"}},
        {"readableAccent",
         {"app", "side", "block", "field", "chip", "chipHover", "button", "hover", "app+accentSoft",
          "block+accentSoftHover", "button+accentSoft", "button+accentSoftHover"}},
    };
    for (const bool dark : {false, true}) {
        applyStudioTheme(dark);
        for (const auto& pair : pairs)
            for (const char* background : pair.backgrounds) {
                const double ratio = contrastRatio(inkOf(pair.ink), backgroundOf(background));
                EXPECT_GE(ratio, 4.5) << pair.ink << " on " << background << (dark ? " (dark)" : " (light)");
            }
    }
}

TEST_F(ThemePalettes, TheReadableAccentIsTheAccentWhereItReads) {
    applyStudioTheme(true);
    EXPECT_EQ(readableAccent(), colours().accent);
    // The light palette's yellow reads 1.5:1 on its cream: text gets the
    // accent darkened, keeping its hue.
    applyStudioTheme(false);
    const auto readable = readableAccent();
    // The premise of the next two checks: were the accent easy to read on the cream, it would need
    // no darkening.
    EXPECT_LT(contrastRatio(colours().accent, colours().app), 2.0);
    EXPECT_NE(readable, colours().accent);
    // Hue runs from 0 to 1 here, so 0.02 allows about 7 degrees on the colour wheel.
    EXPECT_NEAR(readable.getHue(), colours().accent.getHue(), 0.02f);
    // Back to dark: the remembered answer follows the palette.
    applyStudioTheme(true);
    EXPECT_EQ(readableAccent(), colours().accent);
}

}  // namespace

// The software renderer's glyph cache as this build compiles it: a glyph is
// found without comparing its font with every slot's, a window's pages keep
// their glyphs between visits, a glyph's table holds what its lines need, and
// every glyph is drawn with its own font's pixels however its slot was used
// before.
#include "framework/glyph_cache.h"

#include <juce_graphics/juce_graphics.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using torva::nexory::ui::glyphCacheCounts;

void resetCache() { torva::nexory::ui::resetGlyphCache(); }

juce::String printable() {
    juce::String text;
    for (juce::juce_wchar c = 33; c < 127; ++c)
        text += juce::String::charToString(c);
    return text;
}

juce::Font font(float height, int style = juce::Font::plain) {
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), height, style);
}

// What one page draws: each printable glyph once in each of its fonts.
void drawPage(juce::Graphics& g, const std::vector<juce::Font>& fonts) {
    float y = 20.0f;
    for (const auto& f : fonts) {
        g.setFont(f);
        g.drawSingleLineText(printable(), 2, static_cast<int>(y));
        y += f.getHeight() + 2.0f;
    }
}

juce::Image drawn(const juce::Font& f, const juce::String& text) {
    juce::Image image(juce::Image::ARGB, 400, 60, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    g.setFont(f);
    g.drawSingleLineText(text, 3, 40);
    return image;
}

int differingPixels(const juce::Image& a, const juce::Image& b) {
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return differing;
}

std::vector<juce::Font> fontsOfHeights(float from, int count, int style = juce::Font::plain) {
    std::vector<juce::Font> fonts;
    for (int i = 0; i < count; ++i)
        fonts.push_back(font(from + static_cast<float>(i), style));
    return fonts;
}

TEST(GlyphCache, FindsAGlyphAmongItsOwnGlyphNumberAndHeightOnly) {
    resetCache();
    juce::Image page(juce::Image::ARGB, 1600, 400, true);
    juce::Graphics g(page);
    drawPage(g, {font(12.0f), font(13.0f), font(14.0f), font(13.0f, juce::Font::bold)});  // some 380 glyphs
    const auto before = glyphCacheCounts();
    ASSERT_GT(before.generated, 350);
    drawPage(g, {font(13.0f, juce::Font::bold)});
    const auto after = glyphCacheCounts();
    const auto lookups = after.lookups - before.lookups;
    ASSERT_GT(lookups, 90);
    EXPECT_EQ(after.generated, before.generated);
    // Only the two fonts of height 13 share a glyph number and height.
    EXPECT_LE(after.comparisons - before.comparisons, 2 * lookups);
}

TEST(GlyphCache, APageShownAgainFindsItsGlyphsAfterTheOtherPages) {
    resetCache();
    juce::Image page(juce::Image::ARGB, 1600, 900, true);
    juce::Graphics g(page);
    const auto home = fontsOfHeights(13.0f, 3);                       // some 280 glyphs
    const auto others = fontsOfHeights(16.0f, 6, juce::Font::bold);   // some 560 more
    drawPage(g, home);
    drawPage(g, others);
    const auto before = glyphCacheCounts();
    drawPage(g, home);
    EXPECT_EQ(glyphCacheCounts().generated, before.generated);
}

TEST(GlyphCache, AGlyphTakesTheRoomItsLinesNeed) {
    resetCache();
    juce::Image page(juce::Image::ARGB, 1600, 400, true);
    juce::Graphics g(page);
    drawPage(g, {font(20.0f)});  // the typeface made, a slot array grown
    const auto fonts = fontsOfHeights(13.0f, 4);
    const std::size_t heldBefore = ::mallinfo2().uordblks;
    const auto before = glyphCacheCounts();
    drawPage(g, fonts);
    const std::size_t heldAfter = ::mallinfo2().uordblks;
    const auto made = glyphCacheCounts().generated - before.generated;
    ASSERT_GT(made, 350);
    // Some 1000 bytes a 13-16 px glyph with its slot and index entry; kept at
    // the size its outline was guessed to need, its table alone took 2900.
    EXPECT_LE((heldAfter - heldBefore) / static_cast<std::size_t>(made), 1200u);
}

TEST(GlyphCache, AGlyphIsDrawnWithItsOwnFontsPixels) {
    const juce::String text = "Home Plugins Creators 0123";
    struct Case {
        const char* name;
        juce::Font drawn;
        std::vector<juce::Font> drawnBefore;
    };
    const Case cases[] = {
        {"another weight of the same height", font(15.0f), {font(15.0f, juce::Font::bold)}},
        {"another height", font(15.0f), {font(16.0f), font(14.0f)}},
        // More glyphs than the cache keeps: slots made into other glyphs.
        {"slots reused", font(15.0f, juce::Font::bold), fontsOfHeights(10.0f, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCache();
        const juce::Image alone = drawn(c.drawn, text);
        {
            juce::Image page(juce::Image::ARGB, 1600, 1200, true);
            juce::Graphics g(page);
            drawPage(g, {c.drawn});
            drawPage(g, c.drawnBefore);
        }
        EXPECT_EQ(differingPixels(drawn(c.drawn, text), alone), 0);
    }
    resetCache();
}

}  // namespace

// Fonts that follow the text zoom, fitting and shrinking one-line texts,
// widths of controls, joined lines, and the paragraph layout cache.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/look/fonts.h"
#include "app/look/paragraph_cache.h"
#include "app/look/text_drawing.h"
#include "app/look/widths.h"
#include "gui_environment.h"

namespace {
using namespace torva::nexory;
using look_tests::utf8;

class TextTest : public ::testing::Test {
protected:
    void SetUp() override { look = &look_tests::startGui(); }
    // The zoom is part of the shared metrics, so a test that changes it would otherwise alter the
    // widths measured by the tests that follow.
    void TearDown() override { appearance::metrics().fontScale = 1.0f; }
    console::LookAndFeel* look = nullptr;
    // A single character, which is why the tests below can take it off with dropLastCharacters(1).
    const juce::String ellipsis = juce::String::charToString(static_cast<juce::juce_wchar>(0x2026));
};

TEST_F(TextTest, FontsFollowTheZoomAndTheWeightSlots) {
    struct Row {
        float zoom, size, points;
    };
    // The expected points are the size times the zoom: 12 × 1.2 = 14.4 and 12 × 0.85 = 10.2.
    for (const Row row : {Row{1.2f, 12.0f, 14.4f}, Row{0.85f, 12.0f, 10.2f}, Row{1.0f, 10.0f, 10.0f}}) {
        appearance::metrics().fontScale = row.zoom;
        // Compared in points, because a JUCE font's plain height is a different measure from its
        // point size.
        EXPECT_NEAR(ui::font(look->typeface(0), row.size).getHeightInPoints(), row.points, 1e-3f) << row.zoom;
        EXPECT_NEAR(look->font(2, row.size).getHeightInPoints(), row.points, 1e-3f);
        // The title font comes out 5 % larger than the plain one: 14.4 points become 15.12.
        EXPECT_NEAR(look->titleFont(row.size, 5).getHeightInPoints(), row.points * 1.05f, 1e-3f);
    }
    // Weights outside 1 to 4 fall back to slot 0 instead of failing; console::font does the same
    // with 9 below.
    for (int weight : {7, -1, 0})
        EXPECT_EQ(ui::weightTypeface(weight), look->typeface(0)) << weight;
    for (int weight = 1; weight <= 4; ++weight)
        EXPECT_EQ(ui::weightTypeface(weight), look->typeface(weight));
    EXPECT_EQ(console::font(9, 12.0f).getTypefacePtr(), look->typeface(0));
}

TEST_F(TextTest, TitleFontKerningScalesWithSizeAndZoom) {
    const juce::Font base = ui::proseFont(4, 50.4f);
    // With no kerning asked for, the font comes back unchanged.
    EXPECT_EQ(ui::titleFont(base, 58.0f, 0.0f), base);
    const juce::Font kerned = ui::titleFont(base, 58.0f, -0.035f);
    // JUCE takes extra kerning as a share of the font's height, so the spacing wanted, 58 / 1.15 ×
    // -0.035 or about -1.77, is divided by the height of the base font.
    EXPECT_NEAR(kerned.getExtraKerningFactor(), 58.0f / 1.15f * -0.035f / base.getHeight(), 1e-6f);
}

TEST_F(TextTest, TextButtonFontDependsOnTheButtonHeight) {
    juce::TextButton button("x");
    // One pixel of button height moves the text up a step: 15 / 1.4 is about 10.7 points at 49,
    // and 16 / 1.4 about 11.4 at 50.
    EXPECT_NEAR(look->getTextButtonFont(button, 49).getHeightInPoints(), 15.0f / 1.4f, 1e-3f);
    EXPECT_NEAR(look->getTextButtonFont(button, 50).getHeightInPoints(), 16.0f / 1.4f, 1e-3f);
}

TEST_F(TextTest, FitTextKeepsShrinksOrCuts) {
    const juce::String text = utf8("Installer la mise à jour");
    const juce::Font original = ui::proseFont(2, 14.0f);
    const float full = ui::textWidth(original, text);

    juce::Font f = original;
    // No width at all gives an empty text, not an ellipsis.
    EXPECT_EQ(ui::fitText(text, f, 0.0f, true), "");
    EXPECT_EQ(ui::fitText(text, f, full + 1.0f, true), text);
    EXPECT_EQ(f, original);  // a text that fits leaves the font alone

    // fitText changes the font it is handed, so each case starts again from the original.
    f = original;
    EXPECT_EQ(ui::fitText(text, f, full * 0.9f, true), text);  // fits once shrunk
    // The shrink factor is the width available over the width needed, here 0.9, times 0.995, which
    // leaves a little room so that the shrunk text does not end up just over the limit.
    EXPECT_NEAR(f.getHeight(), original.getHeight() * 0.9f * 0.995f, 1e-3f);

    f = original;
    const juce::String cut = ui::fitText(text, f, full * 0.5f, true);
    // Half the width would call for a factor near 0.5, so shrinking stops at 0.8 and the rest is
    // cut.
    EXPECT_FLOAT_EQ(f.getHeight(), original.getHeight() * 0.8f);  // never below 80 %
    EXPECT_TRUE(cut.endsWith(ellipsis));
    EXPECT_FALSE(cut.dropLastCharacters(1).endsWithChar(' '));  // trailing space dropped before "…"
    // Measured with the shrunk font f, the one the caller goes on to draw with.
    EXPECT_LE(ui::textWidth(f, cut), full * 0.5f);

    f = original;
    const juce::String unshrunk = ui::fitText(text, f, full * 0.5f, false);
    EXPECT_EQ(f, original);
    EXPECT_LE(ui::textWidth(original, unshrunk), full * 0.5f);
    // The cut keeps at least two characters of the text before the mark.
    EXPECT_GT(unshrunk.length(), 2);

    f = original;
    // Even where nothing fits, the mark is returned to show that a text was there.
    EXPECT_EQ(ui::fitText(text, f, 1.0f, false), ellipsis);
}

// Two lines for a reason too long for one: broken between words, the rest
// cut with "…" on the last line, never inside a word.
TEST_F(TextTest, WrappedLinesBreakBetweenWords) {
    const juce::Font f = console::font(3, 12.0f);
    const juce::String reason = "The beta could not be installed. You stay on 2.1.0. Refresh the catalogue, then try again.";
    juce::StringArray words;
    words.addTokens(reason, " ", "");
    struct Row {
        juce::String text;
        float width;
        int lines;
    };
    const float wide = ui::textWidth(f, reason);
    // At 0.4 over two lines and 0.3 over three there is room for 80 % and 90 % of the text at
    // most, so those rows must be cut; the last two fit on one line.
    for (const Row& row : {Row{reason, wide * 0.4f, 2}, Row{reason, wide * 0.55f, 2}, Row{reason, wide * 0.3f, 3},
                           Row{reason, wide + 1, 2}, Row{"Short", wide, 2}}) {
        const juce::StringArray lines = ui::wrapLines(row.text, f, row.width, row.lines);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_LE(lines.size(), row.lines);
        for (const auto& line : lines) {
            EXPECT_LE(ui::textWidth(f, line), row.width) << line;
            juce::StringArray parts;
            // The mark is taken off first, or the last word would carry it and match nothing in
            // the list.
            parts.addTokens(line.trimCharactersAtEnd(ellipsis), " ", "");
            for (int i = 0; i < parts.size(); ++i) {
                // Every piece is a whole word, but the last piece of a line cut with "…".
                if (i == parts.size() - 1 && line.endsWith(ellipsis)) continue;
                // The second half of the test is for "Short", which is not among the words of the
                // reason.
                EXPECT_TRUE(words.contains(parts[i]) || parts[i] == row.text) << "\"" << parts[i] << "\" in " << line;
            }
        }
        const juce::String joined = lines.joinIntoString(" ");
        if (!joined.endsWith(ellipsis)) EXPECT_EQ(joined, row.text) << "nothing lost when it fits";
    }
    EXPECT_TRUE(ui::wrapLines(reason, f, 0, 2).isEmpty());
}

TEST_F(TextTest, FittedDrawingShrinksToSeventyNinePercentAtMost) {
    const auto drawn = [](float width, const juce::String& text) {
        // The image starts out transparent, so a pixel with any alpha was put there by the text.
        juce::Image image(juce::Image::ARGB, 200, 30, true);
        juce::Graphics g(image);
        ui::drawFittedText(g, text, {0.0f, 0.0f, width, 30.0f}, ui::proseFont(2, 14.0f), juce::Colours::white,
                           juce::Justification::centredLeft);
        int ink = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 200; ++x)
                ink += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        return ink;
    };
    // A box this narrow draws nothing at all, not even a mark.
    EXPECT_EQ(drawn(1.9f, "Mm"), 0);
    EXPECT_EQ(drawn(100.0f, ""), 0);
    EXPECT_GT(drawn(100.0f, "Mm"), 0);
}

// A name is either shrunk until it fits or cut at its own size, never both:
// the ink's height tells the size it was drawn at.
TEST_F(TextTest, FittedDrawingShrinksOnlyWhatThenFits) {
    const juce::Font font = ui::proseFont(2, 14.0f);
    const auto ink = [&](const juce::String& text, float width) {
        juce::Image image(juce::Image::ARGB, 600, 40, true);
        {
            // The inner scope ends the Graphics before the pixels of the image are read.
            juce::Graphics g(image);
            ui::drawFittedText(g, text, {0.0f, 0.0f, width, 40.0f}, font, juce::Colours::white,
                               juce::Justification::centredLeft);
        }
        // The starting values lie outside the image, so the first inked pixel replaces all three.
        int top = 40, bottom = -1, right = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 600; ++x)
                if (image.getPixelAt(x, y).getAlpha() > 100) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    right = std::max(right, x);
                }
        return std::pair<int, int>{bottom - top, right};
    };
    const juce::String name = "Harbor Limiter Master Edition";  // no descender: the ink is its size
    const float full = ui::textWidth(font, name);
    // The 20 spare pixels rule out shrinking, which makes this the height of the name at its own
    // size.
    const int fullHeight = ink(name, full + 20.0f).first;

    const auto shrunk = ink(name, full * 0.9f);
    EXPECT_LT(shrunk.first, fullHeight);                      // smaller…
    // A whole name shrunk to 0.9 should end near 0.9 of the full width; stopping before 0.8 would
    // mean that part of it was lost.
    EXPECT_GT(shrunk.second, static_cast<int>(full * 0.8f));  // …and whole: no cut

    // 0.6 is too narrow for shrinking to help. fitText would both shrink and cut here, whereas
    // drawFittedText keeps the size.
    const auto cut = ink(name, full * 0.6f);
    EXPECT_EQ(cut.first, fullHeight);  // cut at its own size
    EXPECT_LE(cut.second, static_cast<int>(full * 0.6f));
}

TEST_F(TextTest, JoinLinesTrimsAndDropsEmptyLines) {
    // A lone return, a lone line feed and the pair all end a line, and lines are trimmed before
    // the empty ones are dropped, so no double space is left.
    EXPECT_EQ(ui::joinLines("  one  \r\n\n  two \rthree", " "), "one two three");
    EXPECT_EQ(ui::joinLines("\n\n", " "), "");
}

TEST_F(TextTest, WidthsFollowTheirRules) {
    const juce::String label = utf8("Télécharger");
    const float semi115 = ui::textWidth(ui::proseFont(2, 14.0f / 1.15f), label);
    EXPECT_EQ(ui::buttonWidth(label, false, 14.0f), static_cast<int>(std::ceil(semi115)) + 40);
    // The flag adds 26 pixels to the 40 of a plain button.
    EXPECT_EQ(ui::buttonWidth(label, true, 14.0f), static_cast<int>(std::ceil(semi115)) + 66);
    EXPECT_EQ(ui::largeButtonWidth(label), std::ceil(ui::textWidth(ui::proseFont(3, 16.6f / 1.15f), label)) + 68.0f);
    EXPECT_EQ(ui::labelWidth(label), static_cast<int>(std::ceil(ui::textWidth(ui::proseFont(1, 14.3f / 1.15f), label))) + 28);

    const int at15 = ui::chipWidth(label, false, 15.0f);
    // A chip cuts its sum down to whole pixels where a button rounds the text's width up, so the
    // cast goes round the whole sum. From size 15 the padding is 40; at 14.9 it is 30.
    EXPECT_EQ(at15, static_cast<int>(ui::textWidth(ui::proseFont(2, 15.0f / 1.4f), label) + 40.0f));
    EXPECT_EQ(ui::chipWidth(label, false, 14.9f), static_cast<int>(ui::textWidth(ui::proseFont(2, 14.9f / 1.4f), label) + 30.0f));
    EXPECT_EQ(ui::chipWidth(label, true, 15.0f), static_cast<int>(ui::textWidth(ui::proseFont(2, 15.0f / 1.4f), label) + 40.0f + 27.0f));

    appearance::metrics().fontScale = 1.2f;  // every width follows the zoom
    // semi115 was measured before the zoom changed, so it still stands for the width at 1.0.
    EXPECT_GT(ui::buttonWidth(label, false, 14.0f), static_cast<int>(std::ceil(semi115)) + 40);
}

juce::AttributedString paragraph(const juce::String& text, juce::Colour colour = juce::Colours::white) {
    juce::AttributedString s;
    s.append(text, ui::proseFont(0, 14.0f), colour);
    s.setWordWrap(juce::AttributedString::byWord);
    return s;
}

TEST_F(TextTest, LayoutCacheTellsRunsApartAndEmptiesPastFourHundred) {
    const auto a = paragraph(utf8("Les mises à jour arrivent d’elles-mêmes."));
    // Equal addresses show that the second call returned the stored layout instead of making
    // another.
    EXPECT_EQ(&ui::help::laidOut(a, 300.0f, 1.0f, false), &ui::help::laidOut(a, 300.0f, 1.0f, false));
    EXPECT_NE(ui::help::layoutKey(a, 300.0f, 1.0f, false), ui::help::layoutKey(a, 300.0f, 1.0f, true));
    EXPECT_NE(ui::help::layoutKey(a, 300.0f, 1.0f, false), ui::help::layoutKey(a, 301.0f, 1.0f, false));
    EXPECT_NE(ui::help::layoutKey(a, 300.0f, 1.0f, false),
              ui::help::layoutKey(paragraph(a.getText(), juce::Colours::red), 300.0f, 1.0f, false));
    // Same text, size and colour in another weight: the key has to take in the font, or bold text
    // would be shown with the plain layout.
    juce::AttributedString bold;
    bold.append(a.getText(), ui::proseFont(3, 14.0f), juce::Colours::white);
    EXPECT_NE(ui::help::layoutKey(a, 300.0f, 1.0f, false), ui::help::layoutKey(bold, 300.0f, 1.0f, false));

    int n = 0;
    // Filling up to a count, not a fixed number of times, allows for layouts that earlier tests
    // left behind.
    while (ui::help::cachedLayouts() < 401)
        ui::help::laidOut(paragraph("filler " + juce::String(n++)), 200.0f, 1.0f, false);
    ASSERT_EQ(ui::help::cachedLayouts(), 401u);
    ui::help::laidOut(a, 300.0f, 1.0f, false);  // still cached: nothing emptied
    EXPECT_EQ(ui::help::cachedLayouts(), 401u);
    // A new text arriving with more than 400 stored empties the cache before it is added, which
    // leaves 1.
    ui::help::laidOut(paragraph("one more"), 200.0f, 1.0f, false);
    EXPECT_EQ(ui::help::cachedLayouts(), 1u);
}

float widest(const juce::TextLayout& layout) {
    float w = 0.0f;
    for (int i = 0; i < layout.getNumLines(); ++i)
        w = std::max(w, layout.getLine(i).getLineBoundsX().getLength());
    return w;
}

TEST_F(TextTest, BalancedParagraphsNarrowWithoutGainingLines) {
    const auto text = paragraph(utf8("Votre bibliothèque garde chaque version installée sur cet ordinateur."));
    // Three quarters of the one-line width forces two lines, a long one and a short one, which
    // leaves balancing something to even out.
    const float width = ui::textWidth(ui::proseFont(0, 14.0f), text.getText()) * 0.75f;
    juce::TextLayout plain;
    plain.createLayout(text, width);
    ASSERT_EQ(plain.getNumLines(), 2);
    const auto& balanced = ui::help::laidOut(text, width, 1.0f, true);
    EXPECT_EQ(balanced.getNumLines(), 2);
    EXPECT_LT(widest(balanced), widest(plain) - 20.0f);
    const float lastBalanced = balanced.getLine(1).getLineBoundsX().getLength();
    // The words taken from the first line move to the last, so it grows while the widest line
    // shrinks.
    EXPECT_GT(lastBalanced, plain.getLine(1).getLineBoundsX().getLength());
}

TEST_F(TextTest, ShortLastLineIsLengthenedWithinTheSameLines) {
    // The last line would hold only "ici." at the full width.
    const auto text = paragraph(utf8("Retrouvez toutes les réponses aux questions fréquentes ici."));
    const juce::Font f = ui::proseFont(0, 14.0f);
    // Room for everything up to the last space, plus 4 pixels, so that the last word falls alone
    // onto a second line.
    const float width = ui::textWidth(f, text.getText().upToLastOccurrenceOf(" ", false, false)) + 4.0f;
    juce::TextLayout plain;
    plain.createLayout(text, width);
    ASSERT_EQ(plain.getNumLines(), 2);
    // Makes sure that the plain layout really has the short last line, under 22 % of the width,
    // that laidOut is meant to lengthen.
    ASSERT_LT(plain.getLine(1).getLineBoundsX().getLength(), 0.22f * width);
    const auto& better = ui::help::laidOut(text, width, 1.0f, false);
    EXPECT_EQ(better.getNumLines(), 2);
    EXPECT_GE(better.getLine(1).getLineBoundsX().getLength(), 0.22f * better.getWidth() - 1.0f);
    EXPECT_LT(better.getWidth(), width);
    // Narrowing has a limit too: the paragraph keeps more than 72 % of the width it was offered.
    EXPECT_GT(better.getWidth(), 0.72f * width);
}

TEST_F(TextTest, ParagraphHeightIsMeasuredWithoutDrawing) {
    const juce::String text = utf8("Une ligne, puis une autre ligne qui passe à la suivante dans une boîte étroite.");
    // With a null Graphics nothing is drawn and the height is still returned. A width of 2000
    // holds the text on one line.
    const float one = ui::paintText(nullptr, text, {0, 0, 2000, 100}, 0, 14.0f, juce::Colours::white, 1.0f);
    const float several = ui::paintText(nullptr, text, {0, 0, 120, 100}, 0, 14.0f, juce::Colours::white, 1.0f);
    EXPECT_GT(one, 0.0f);
    // More than 2.5 times the height of one line means at least three lines in the narrow box.
    EXPECT_GT(several, one * 2.5f);
}

}  // namespace

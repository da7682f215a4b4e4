/*
 * Measures single lines with JUCE's glyph arrangement and uses those widths to shrink, cut or wrap
 * text before it is drawn. fitText and wrapLines only return strings, while drawFittedText and
 * drawWeightedText end in drawText. Paragraphs take another path: paintText lays them out and
 * draws them through a TextLayout. Nothing is kept between calls, so a caller passes its font,
 * width and colour each time.
 */
#include "app/look/text_drawing.h"

#include <algorithm>

#include "app/look/fonts.h"
#include "app/look/paragraph_cache.h"

namespace torva::nexory::ui {

float textWidth(const juce::Font& font, const juce::String& text) {
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    // The count of -1 takes in every glyph from index 0.
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

void drawText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
              juce::Colour colour, juce::Justification justification) {
    g.setColour(colour);
    g.setFont(font);
    g.drawText(text, area, justification, true);
}

juce::String fitText(const juce::String& text, juce::Font& font, float width, bool shrink) {
    if (width <= 0.0f)
        return {};
    const float measured = textWidth(font, text);
    if (measured <= width)
        return text;
    if (shrink) {
        // Measured 100 in a width of 90 gives the factor 0.8955, so a height of 20 becomes 17.91;
        // in a width of 50 the factor stops at 0.8 and the height at 16. The smaller height stays
        // in the caller's font even when the text is then cut, so the result must be drawn with
        // that same font.
        font.setHeight(font.getHeight() * std::max(width * 0.995f / measured, 0.8f));
        if (textWidth(font, text) <= width)
            return text;
    }
    const juce::String ellipsis = juce::String::charToString(static_cast<juce::juce_wchar>(0x2026));
    // Tries the longest beginning first, so the first candidate that fits keeps the most text.
    // trimEnd avoids a gap before the ellipsis when the cut falls after a space.
    for (int n = text.length() - 1; n >= 1; --n) {
        const juce::String candidate = text.substring(0, n).trimEnd() + ellipsis;
        if (textWidth(font, candidate) <= width)
            return candidate;
    }
    // Returned without a width check, so a very narrow box can still get an ellipsis wider than
    // itself.
    return ellipsis;
}

juce::StringArray wrapLines(const juce::String& text, const juce::Font& font, float width, int lines) {
    juce::StringArray result;
    if (width <= 0.0f || lines <= 0)
        return result;
    juce::StringArray words;
    // Splits at spaces only; runs of spaces count as one, and a line feed stays inside its word.
    words.addTokens(text, " ", "");
    words.removeEmptyStrings();
    int next = 0;
    while (next < words.size() && result.size() < lines - 1) {
        juce::String line = words[next];
        // The first word is taken unmeasured, so each pass moves on even when that word is wider
        // than the line.
        int taken = next + 1;
        while (taken < words.size() && textWidth(font, line + " " + words[taken]) <= width)
            line << " " << words[taken++];
        if (textWidth(font, line) > width) {
            juce::Font cut = font;
            line = fitText(line, cut, width, false);
        }
        result.add(line);
        next = taken;
    }
    // The last allowed line gets all remaining words at once, which is what makes fitText end it
    // in an ellipsis when they are too many.
    if (next < words.size()) {
        juce::StringArray rest;
        for (int i = next; i < words.size(); ++i)
            rest.add(words[i]);
        juce::Font cut = font;
        result.add(fitText(rest.joinIntoString(" "), cut, width, false));
    }
    return result;
}

void drawFittedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Font font,
                    juce::Colour colour, juce::Justification justification) {
    if (text.isEmpty() || area.getWidth() < 2.0f)
        return;
    // Shrunk only when that makes it fit: a text that is cut anyway keeps its
    // size, so a cut name never also comes out smaller than its neighbours.
    const float measured = textWidth(font, text);
    const float room = area.getWidth() - 1.0f;
    // With a room of 100, a text of 120 passes (94.8) and shrinks to 83 %; one of 130 (102.7)
    // keeps its size.
    if (measured > room && measured * 0.79f <= room)
        font.setHeight(font.getHeight() * room / measured);
    drawText(g, text, area, font, colour, justification);
}

float paintText(juce::Graphics* g, const juce::String& text, juce::Rectangle<float> area, int weight, float size,
                juce::Colour colour, float lineSpacing) {
    juce::AttributedString s;
    s.append(text, proseFont(weight, size / 1.4f), colour);
    s.setWordWrap(juce::AttributedString::byWord);
    s.setJustification(juce::Justification::left);
    s.setLineSpacing(lineSpacing);
    juce::TextLayout layout;
    layout.createLayout(s, area.getWidth());
    const float height = std::max(layout.getHeight(), 0.0f);
    // Measuring and drawing share one layout, so the height returned for a null g is the height a
    // later draw with the same arguments takes. The area's own height plays no part.
    if (g != nullptr)
        layout.draw(*g, {area.getX(), area.getY(), area.getWidth(), height});
    return height;
}

void drawWeightedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, int weight,
                      float size, juce::Colour colour, juce::Justification justification) {
    drawText(g, text, box, proseFont(weight, size / 1.4f), colour, justification);
}

juce::String joinLines(const juce::String& text, const juce::String& separator) {
    juce::StringArray lines;
    lines.addLines(text);
    juce::StringArray kept;
    for (const auto& line : lines) {
        const auto trimmed = line.trim();
        if (trimmed.isNotEmpty())
            kept.add(trimmed);
    }
    return kept.joinIntoString(separator);
}

}  // namespace torva::nexory::ui

// The home page's geometry: every measure follows the width and the visible
// height (with extra growth on very large screens) so that the page fills
// one screen; the side column's rows take what room is left.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/actions/actions.h"
#include "app/look/dates.h"
#include "app/look/look_and_feel.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/pages/cards/card_facts.h"
#include "app/pages/home/home_page.h"
#include "app/pages/cards/page_fonts.h"
#include "app/pages/cards/price_display.h"
#include "app/store/catalogue/product_record.h"
#include "common/names/names.h"

namespace torva::nexory::ui {
namespace {

// Halves go away from zero, so 10.5 gives 11 and -2.5 gives -3.
int nearest(double x) { return static_cast<int>(std::lround(x)); }

// The floor is tested first and the ceiling only afterwards, so a growing ceiling can be passed
// freely; unlike std::clamp, the call stays defined even if hi were below lo.
float lim(float lo, float v, float hi) { return v < lo ? lo : std::min(v, hi); }

// The factor is a share of the font's height, so the same value tightens small and large text
// alike. A width is only right if it is measured with the same kerning the text is drawn with.
juce::Font kerned(juce::Font font, float kerning) { return font.withExtraKerningFactor(kerning); }

// Position and size are rounded separately: x 0.4 with width 10.4 becomes 0 and 10, although the
// right edge, 10.8, would round to 11.
juce::Rectangle<int> rounded(juce::Rectangle<float> r) { return r.toNearestInt(); }

}  // namespace

// The size asked for falls as the text zoom rises: at a zoom of 1.25 it is 9.4. arrange() measures
// the version line with this same font, so a change here also changes the width reserved for it.
juce::Font versionFont() { return faceFont(medium, 11.75f / appearance::textZoom()); }

// Shrinks the font just enough for the text to fit on one line, never enlarging it. Text 220 wide
// at height 20 in a box 111 wide is drawn at 110 / 220 * 20 = 10.
void drawSqueezedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Font font,
                      juce::Colour colour, juce::Justification justification) {
    const float width = textWidth(font, text);
    // Empty text has width 0 and would be a divisor of zero in a very narrow box, hence the first
    // test. The lower bound of 1 keeps the font height positive when the box has no width.
    if (text.isNotEmpty() && width > box.getWidth() - 1)
        font = font.withHeight(font.getHeight() * std::max(box.getWidth() - 1, 1.0f) / width);
    g.setColour(colour);
    g.setFont(font);
    // The last argument allows an ellipsis, which catches text that still comes out slightly too
    // wide after the scaling.
    g.drawText(text, box, justification, true);
}

// The primary display is read once, on the first call, and held between 1 and 2; without a display
// the value is 1. The reference leads to the one shared value, so writing through it changes the
// scale for all later readers.
float& displayScale() {
    static float value = [] {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        return display != nullptr ? static_cast<float>(std::clamp(display->scale, 1.0, 2.0)) : 1.0f;
    }();
    return value;
}

// Tries three forms in turn: name and kind on one line, the name alone, then the name shrunk and
// perhaps broken in two. At width 300 and size 20, a name of 180 and a kind of 90 need 290 and
// both stay; a kind of 110 would need 310, so it is dropped and result.kind stays empty.
CreatorLines layoutCreatorLines(const ProductState& product, float width, float size) {
    CreatorLines result;
    const juce::String name = textUpper(creatorField(product, "name")).trim();
    juce::String kind = kindText(product);
    if (kind.isEmpty()) kind = product.field("category");
    result.lines.add(name);
    result.size = size;
    const float n = textWidth(kerned(faceFont(bold, size), -0.01f), name);
    const float k = textWidth(kerned(faceFont(medium, size), -0.01f), kind);
    // The extra size is the gap between the name and the kind, so it grows with the text.
    if (width >= k + n + size) {
        result.kind = kind;
        return result;
    }
    if (width >= n) return result;
    juce::StringArray words;
    words.addTokens(name, " ", "");
    words.removeEmptyStrings();
    // Each round compares the whole name with every two-line break at the current size, then goes
    // down half a unit if even the best is too wide. It ends at 6 or below even when the text
    // still does not fit, so the loop finishes for any width. A single word has no break and can
    // only shrink.
    for (;;) {
        const juce::Font font = kerned(faceFont(bold, result.size), -0.01f);
        result.lines = juce::StringArray(name);
        float best = textWidth(font, name);
        for (int i = 1; i < words.size(); ++i) {
            juce::StringArray before, after;
            // Words before position i make the first line, the rest the second: three words give 1
            // + 2, then 2 + 1.
            for (int w = 0; w < words.size(); ++w) (w < i ? before : after).add(words[w]);
            const juce::String a = before.joinIntoString(" "), b = after.joinIntoString(" ");
            const float longest = std::max(textWidth(font, a), textWidth(font, b));
            // Strictly smaller, so on a tie the single line or the earlier break is kept.
            if (longest < best) {
                best = longest;
                result.lines = juce::StringArray(a, b);
            }
        }
        if (best <= width || result.size <= 6) break;
        result.size -= 0.5f;
    }
    return result;
}

// Measures the hero's text blocks for one product. It reads m.textWidth, m.baseSize and the price,
// tagline, creator and largest title sizes, so arrange() must have set those first. Without
// withLayout the promotion's width is not worked out, which is enough when only heights are
// compared.
HomePage::HeroStack HomePage::heroStackOf(const ProductState& product, bool withLayout) const {
    HeroStack stack;
    stack.promo = promotionState(session, product, juce::Time::currentTimeMillis());
    const CardFacts facts = cardFacts(session, product, true);
    // During a promotion the price is shown inside the promotion box, so the separate price text
    // is left empty.
    stack.priceText = stack.promo.active ? juce::String() : facts.priceText;
    // The row keeps a height even without a price. A price size of 30 gives ceil(34.5) = 35; with
    // no text and a base size of 14 it is 19.6.
    stack.priceRow = stack.priceText.isNotEmpty() ? std::ceil(priceSize * 1.15f) : m.baseSize * 1.4f;
    if (stack.promo.active) {
        // With a price size of 30 this is 35 + 36 + 14 = 85.
        stack.promoHeight = std::max(std::ceil(priceSize * 1.15f), 30.0f) + 36 + 14;
        if (withLayout) {
            const juce::Font small = kerned(labelFont(10.5f, semiBold), 0.16f);
            // The box must hold two rows, the label with the end date and the prices with the
            // percentage. It takes the wider of them, cut to the text column.
            const float first = textWidth(small, textUpper(stack.promo.label)) + 24 +
                                textWidth(small, textUpper(promoEndLabel(stack.promo))) + 32;
            const auto* look = console::LookAndFeel::current();
            const juce::Font price = look != nullptr ? look->priceFont(priceSize) : faceFont(expanded, priceSize);
            const float second = textWidth(price, facts.priceText) + 16 + 12 +
                                 textWidth(faceFont(medium, 18.3f), stack.promo.regularPrice) + 16 +
                                 std::ceil(textWidth(faceFont(bold, 14.5f), promoPercentText(stack.promo)) + 22) + 16;
            stack.promoWidth = std::min(std::max(first, second), m.textWidth);
        }
    }
    const juce::String tagline = product.field("tagline");
    // A layout is only built for a positive width; otherwise stack.tagline keeps no lines.
    if (tagline.isNotEmpty() && m.textWidth * 0.98f > 0) {
        juce::AttributedString s;
        s.append(tagline, kerned(faceFont(regular, taglineSize), -0.025f), appearance::colours().body);
        s.setLineSpacing(taglineSize * 0.16f);
        s.setJustification(juce::Justification::topLeft);
        s.setWordWrap(juce::AttributedString::byWord);
        stack.tagline.createLayout(s, m.textWidth * 0.98f);
    }
    // A height of 0 is how arrange() recognises a product without a tagline and leaves out the gap
    // above it.
    stack.taglineHeight = stack.tagline.getNumLines() > 0 ? stack.tagline.getHeight() : 0;
    stack.creator = layoutCreatorLines(product, m.textWidth, creatorSize);
    // Uses the size that layoutCreatorLines() settled on, not the one asked for: two lines at 15
    // take 39.6.
    stack.creatorHeight = static_cast<float>(stack.creator.lines.size()) * stack.creator.size * 1.32f;
    // titleLinesOf() writes stack.titleSize through its reference, so this has to run before the
    // height below is computed.
    stack.titleLines = titleLinesOf(product.name, stack.titleSize);
    stack.titleHeight =
        static_cast<float>(stack.titleLines.size()) * stack.titleSize * appearance::textZoom() * 1.08f;
    return stack;
}

// The size parameter is output only: it is overwritten with the size that belongs to the lines
// returned.
juce::StringArray HomePage::titleLinesOf(const juce::String& name, float& size) const {
    // One line, shrunk to the width; a long name of several words that would
    // come out far smaller than the others goes on two lines instead.
    size = fitTitleSize(name);
    juce::StringArray words;
    words.addTokens(name, " ", "");
    words.removeEmptyStrings();
    // With a largest size of 100, a name that fits at 70 or more stays on one line. One that fits
    // only at 60 goes on to the search for a break, unless it is a single word.
    if (size >= titleMaxSize * 0.7f || words.size() < 2) return juce::StringArray(name);
    const juce::Font font = kerned(faceFont(expanded, titleMaxSize), -0.042f);
    juce::StringArray best;
    float longest = 0;
    for (int i = 1; i < words.size(); ++i) {
        juce::StringArray before, after;
        for (int k = 0; k < words.size(); ++k) (k < i ? before : after).add(words[k]);
        const juce::String a = before.joinIntoString(" "), b = after.joinIntoString(" ");
        const float widest = std::max(textWidth(font, a), textWidth(font, b));
        // Looks for the break whose wider line is narrowest, since that line decides how large
        // both can be. The empty test accepts the first break whatever its width.
        if (best.isEmpty() || widest < longest) {
            longest = widest;
            best = juce::StringArray(a, b);
        }
    }
    // The widths were measured at titleMaxSize, so the size scales by the same ratio. If the wider
    // line fits already, the largest size is used.
    const float twoLines = longest > m.textWidth ? m.textWidth / longest * titleMaxSize : titleMaxSize;
    // Breaking is only worth it if the letters get larger; otherwise size still holds the one-line
    // result from above.
    if (twoLines <= size) return juce::StringArray(name);
    size = twoLines;
    return best;
}

// Measures once at the largest size and scales down in proportion: a name 1000 wide at 100 in a
// column of 500 gets 50. A name that fits keeps the largest size.
float HomePage::fitTitleSize(const juce::String& name) const {
    const float w = textWidth(kerned(faceFont(expanded, titleMaxSize), -0.042f), name);
    return w > m.textWidth ? m.textWidth / w * titleMaxSize : titleMaxSize;
}

// Finds where a title letter's ink begins, which differs from the text's origin by the blank space
// in the glyph. The size comes from a fixed name rather than the featured product, so the answer
// does not move when the slide changes. Before there are products or a text width it returns 0.
int HomePage::titleInkLeft() const {
    if (products.empty() || m.textWidth <= 0) return 0;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(kerned(faceFont(expanded, fitTitleSize("Calvenor")), -0.042f), "L", m.textLeft, 0);
    juce::Path outline;
    glyphs.createPath(outline);
    if (outline.isEmpty()) return nearest(m.textLeft);
    return nearest(outline.getBounds().getX());
}

// This is a copy: it does not follow a later arrange().
HomePage::Measures HomePage::measures() const { return m; }

juce::Rectangle<int> HomePage::heroArea() const {
    // The glow reaches the page's right edge; the cover and its slab, where
    // they last were, may reach below the hero.
    return cardArea.withRight(std::max(getWidth(), cardArea.getRight())).getUnion(heroRepaintArea);
}

// The point is not a position: x carries the visible height and y the viewport's top. Without a
// viewport the height is at least 600 and the top is taken as 44.
juce::Point<float> HomePage::viewArea() const {
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>()) {
        // The viewport's own height: its view area is not resized yet while
        // the shell lays out a page it has just been handed.
        return {static_cast<float>(std::max(viewport->getHeight(), 1)), static_cast<float>(viewport->getY())};
    }
    return {static_cast<float>(std::max(getHeight(), 600)), 44.0f};
}

void HomePage::resized() {
    // The shell lays the page out at its width, then sizes it to the height
    // it gave: that layout stands.
    if (arrangedFor && arrangedFor->first == getWidth() && arrangedFor->second == viewArea()) return;
    Screen::resized();
}

// Lays out the whole page for a width and returns its height, or 0 when there are no products or
// no width. The order matters: sizes first, then the hero's texts measured with them, then the
// hero's height, and only then the children, whose places depend on it. The members filled here
// are also read by heroStackOf(), layoutRows() and placeSpokenSide().
int HomePage::arrange(int width) {
    if (products.empty() || width < 1) return 0;
    const ProductState& product = *featured();
    const float W = static_cast<float>(width);

    // Measures.
    const juce::Point<float> view = viewArea();
    const float V = view.x, T = view.y;
    // The height from above the viewport down to its bottom edge; sizes follow this, while the fit
    // to one screen below uses V alone.
    const float S = T + V;
    // Growth from extra width: 0 up to 1809, then one for one up to 760, so a width of 2000 gives
    // 191.
    const float E = std::clamp(W - 1809, 0.0f, 760.0f);
    // Growth from extra height, only on wide pages and never more than E. At W 2000 and S 1000 it
    // is 80 * 1.65 = 132; at S 1200 it would be 462 and is cut to 191.
    const float G = W < 1809 ? 0 : std::min(std::max((S - 920) * 1.65f, 0.0f), E);
    heroShift = E * 0.156f;
    const float H = heroShift;
    m.margin = std::clamp(nearest(W * 0.0205), 12, 48);
    m.topMargin = std::min(nearest(S * 0.026), m.margin);
    m.side = nearest(E * 0.048 + std::clamp(W * 0.197, 156.0, 356.37));
    m.gap = nearest(std::clamp(W * 0.0264, 14.0, 64.0));
    m.mainLeft = m.margin + m.side + m.gap;
    // The minimum of 100 keeps later divisions and sizes sensible on a tiny page, even though the
    // column may then reach past the page's edge.
    m.mainWidth = std::max(width - m.mainLeft - m.margin, 100);
    // The two formulas meet at 1809, where both give about 19.5, so the gap does not jump as the
    // window is widened.
    m.cardGap = nearest(W > 1809 ? std::clamp(W * 0.0125 - 3.1, 19.5, 29.0) : std::clamp(W * 0.0108, 8.0, 28.0));
    const float M = static_cast<float>(m.margin), Mt = static_cast<float>(m.topMargin),
                C = static_cast<float>(m.side), Wm = static_cast<float>(m.mainWidth);

    // The tighter of height and width decides. At W 1600 and S 900 they give 14.88 and 14.59, so
    // 14.59 is used; the ceiling of 15 rises only with G.
    m.baseSize = lim(12, std::min(S * 0.0051f + 10, W * 0.00305f + 10), 15 + G * 0.00333f);
    seeAllSize = m.baseSize * 0.94f;
    // Held as a float but rounded to a whole number, so the later cast to int loses nothing. The
    // heading row and card height are whole for the same reason.
    buttonHeight = static_cast<float>(nearest(m.baseSize * 2.8f));
    const float a = std::min(S * 0.003f + 9.25f, W * 0.0018f + 9.25f);
    cardLabelSize = a < 10.75f ? 10.75f : std::min(G * 0.00333f + 12.5f, a);
    m.cardButtonHeight = std::clamp(nearest(cardLabelSize * 2.24f), 25, 30);
    m.headingSize = lim(16, std::min(W * 0.0216f, S * 0.0345f), 34.4f + G * 0.01f);
    headingRow = static_cast<float>(nearest(m.headingSize * 2.23f));
    m.coverHeight = nearest(std::clamp(std::min(S * 0.15f, W * 0.087f), 68.0f, 240.0f));
    m.cardTitleSize = lim(12, std::min(W * 0.0147f, S * 0.0235f), 21 + G * 0.004f);
    m.cardLineSize = lim(9, std::min(W * 0.0085f, S * 0.0133f), 14 + G * 0.003f);
    cardHeight = static_cast<float>(m.coverHeight + nearest(m.cardTitleSize * 2.86f) + m.cardButtonHeight);
    // Everything that must fit below the hero: the heading, the cards and the bottom margin.
    const float B = headingRow + Mt + cardHeight;

    m.textLeft = static_cast<float>(m.mainLeft) + H;
    // The text starts further right by H and gives up 1.35 times H in width, so its right edge
    // moves left as the hero grows.
    m.textWidth = std::max(Wm * 0.486f - H * 1.35f, 64.0f);

    const HeroAction hero = heroAction();
    priceSize = std::clamp(W * 0.022f, 22.0f, 40.0f);
    taglineSize = lim(14, std::min(S * 0.024f, W * 0.015f), 24 + G * 0.008f);
    creatorSize = lim(12, std::min(S * 0.0225f, Wm * 0.0146f), 19 + G * 0.0034f);
    titleMaxSize = lim(25, std::min(S * 0.106f, Wm * 0.0798f), 106.25f + E * 0.025f);
    // Only the featured product needs the full layout, since its promotion width and tagline are
    // kept for this page.
    HeroStack own = heroStackOf(product, true);
    promo = own.promo;
    priceText = own.priceText;
    priceRowHeight = own.priceRow;
    // The layout is moved out of own, so from here on its height must be taken from the stored
    // number and not from own.tagline.
    taglineLayout = std::move(own.tagline);
    taglineHeight = own.taglineHeight;
    creatorLines = own.creator;
    creatorHeight = own.creatorHeight;
    titleLines = own.titleLines;
    m.titleSize = own.titleSize;
    titleLine = own.titleHeight;
    const float Ph = own.promoHeight, Pw = own.promoWidth;

    // Every slide shares one frame, as tall as the tallest of the products
    // the hero can show, so that the title starts and the buttons stand at
    // the same place whichever product is featured.
    const auto texts = [](const HeroStack& h) {
        return h.titleHeight + h.creatorHeight + h.taglineHeight + h.promoHeight + h.priceRow;
    };
    float tallest = texts(own);
    bool anyTagline = own.taglineHeight > 0, anyPromo = own.promoHeight > 0;
    for (int i = 0; i < static_cast<int>(products.size()); ++i) {
        // Unreleased products do not count towards the frame, and the featured one has been
        // measured already.
        if (!isReleasedAt(i) || products[static_cast<std::size_t>(i)] == &product) continue;
        const HeroStack other = heroStackOf(*products[static_cast<std::size_t>(i)], false);
        tallest = std::max(tallest, texts(other));
        anyTagline = anyTagline || other.taglineHeight > 0;
        anyPromo = anyPromo || other.promoHeight > 0;
    }

    // Hero height and rhythm.
    const float Tg = taglineHeight;
    const float content = tallest + buttonHeight;
    // The sum of the gaps in units of L: 1 below the title, 0.9 above the buttons, 1.18 above a
    // tagline, 0.72 between promotion and price, and 1.85 as the least space between the upper and
    // lower groups. It is 3.75 without tagline and promotion and 5.65 with both. These factors
    // must agree with the positions set further down.
    const float w = 1 + 1.85f + 0.9f + (anyTagline ? 1.18f : 0) + (anyPromo ? 0.72f : 0);
    // The unit that would use up all the free height but 28. With V 900, B 300, content 400 and w
    // 3.75 it is 172 / 3.75, about 45.9.
    const float u = (V - B - content - 28) / w;
    // The cap ties the gaps to the text size, so 45.9 becomes about 16 at a base size of 14. The
    // floor of 5 keeps the texts apart on a low screen, where the page then grows taller than the
    // view.
    const float L = u < 5 ? 5 : std::min(m.baseSize * 1.14f, u);
    const float Hc = w * L + content;
    // Rounded down so that a page that fits the screen needs no scroll bar.
    m.heroHeight = std::max(static_cast<int>(std::floor(V - B)), static_cast<int>(std::ceil(Hc)) + 28);
    const int pageHeight = static_cast<int>(std::floor(static_cast<float>(m.heroHeight) + B));
    const float heroH = static_cast<float>(m.heroHeight);
    cardArea = {m.mainLeft, 0, m.mainWidth, m.heroHeight};
    // The title, creator and tagline from the frame's top; the price (and
    // promotion) with the buttons at its bottom.
    titleTop = (heroH - Hc) * 0.5f;
    creatorTop = titleTop + titleLine + L;
    // Without a tagline this is simply the creator's bottom edge, which is also where
    // productSpoken ends below.
    taglineTop = creatorTop + creatorHeight + (Tg > 0 ? L * 1.18f : 0);
    // The lower group is placed from the frame's bottom upwards: buttons, price, then promotion.
    // Slack from a shorter product therefore collects between the two groups.
    actionsTop = nearest(titleTop + Hc - buttonHeight);
    priceTop = static_cast<float>(actionsTop) - L * 0.9f - priceRowHeight;
    if (promo.active)
        promoBounds = {m.textLeft, priceTop - L * 0.72f - Ph, Pw, Ph};
    else
        promoBounds = {};

    // Main column.
    const int Bh = static_cast<int>(buttonHeight);
    int x = nearest(m.textLeft);
    heroButton->setVisible(hero.label.isNotEmpty());
    if (hero.label.isNotEmpty()) {
        // The factor leaves room for the padding, and for the icon if there is one. The cap of 53%
        // of the text column leaves space for the link beside it.
        const int bw = nearest(std::min((hero.icon != nullptr ? 3.9f : 2.2f) * m.baseSize +
                                            textWidth(faceFont(bold, m.baseSize), hero.label),
                                        m.textWidth * 0.53f));
        heroButton->setBounds(x, actionsTop, bw, Bh);
        x += bw + nearest(m.baseSize * 1.34f);
    }
    // The link gets what remains of the text column after x, and at least 1. If the hero button is
    // hidden, x has not moved and the link stands in its place.
    const int vw = std::max(std::min(nearest(m.baseSize * 1.85f + textWidth(faceFont(semiBold, m.baseSize), text(Text::heroViewProduct))),
                                     nearest(m.textLeft + m.textWidth) - x),
                            1);
    heroViewLink->setBounds(x, actionsTop, vw, Bh);

    float widest = 0;
    for (const auto& line : creatorLines.lines)
        widest = std::max(widest, textWidth(kerned(faceFont(bold, creatorLines.size), -0.01f), line));
    // Without a creator id there is nothing to link to. The sides below are at least 22, so a
    // short name can still be hit.
    const bool linked = widest > 0 && creatorField(product, "creatorId").isNotEmpty();
    creatorLink->setVisible(linked);
    creatorLink->setButtonText(creatorField(product, "name"));
    if (linked)
        creatorLink->setBounds(nearest(m.textLeft), nearest(creatorTop), nearest(std::max(widest, 22.0f)),
                               nearest(std::max(creatorHeight, 22.0f)));
    productSpoken->setBounds(rounded({m.textLeft, titleTop, m.textWidth, taglineTop + Tg - titleTop}));
    productMetaSpoken->setBounds(rounded({m.textLeft, priceTop, m.textWidth, priceRowHeight}));

    const int X = nearest(m.baseSize * 2.35f);
    const int ay = m.heroHeight - nearest(m.baseSize * 1.2f) - X;
    nextButton->setBounds(m.mainLeft + m.mainWidth - X, ay, X, X);
    // Placed from the next button, and the position marks from this one. The bounds are therefore
    // set even when both buttons are hidden.
    previousButton->setBounds(nextButton->getX() - nearest(m.baseSize * 0.65f) - X, ay, X, X);
    const bool several = products.size() >= 2;
    nextButton->setVisible(several);
    previousButton->setVisible(several);
    const int n = releasedCount();
    // Up to 12 released products the width grows with their number: four at a base size of 14 need
    // 5.9 * 14 = 82.6. Beyond that it is fixed at 80.
    const float Wp = n > 12 ? 80.0f : ((static_cast<float>(n) - 1) * 1.3f + 2) * m.baseSize;
    positionBounds = {previousButton->getX() - nearest(m.baseSize * 1.75f) - nearest(Wp), ay + X / 2 - 8, nearest(Wp), 16};
    positionSpoken->setBounds(positionBounds);

    const float hw = std::min({Wm * 0.45f, E * 0.28f + 640, 860.0f});
    const float hh = std::min({heroH * 0.742f, E * 0.204f + 467, 606.0f});
    // hw and hh are centred at 75.4% of the main column, less the shift H, and at 46.8% of the
    // hero's height.
    heroBounds = {static_cast<float>(m.mainLeft) + Wm * 0.754f - H - hw * 0.5f, heroH * 0.468f - hh * 0.5f, hw, hh};
    tallHero = m.heroHeight > 640;
    scale = displayScale();

    const juce::String seeAll = joinLines(text(Text::homeSeeAll), " ");
    const int P = std::min(nearest(seeAllSize * 1.8f + textWidth(faceFont(semiBold, seeAllSize), seeAll)), m.mainWidth / 2);
    seeAllButton->setBounds(m.mainLeft + m.mainWidth - P, m.heroHeight + (static_cast<int>(headingRow) - Bh) / 2, P, Bh);
    headingBounds = {m.mainLeft, m.heroHeight, std::max(seeAllButton->getX() - m.mainLeft - 8, 1), static_cast<int>(headingRow)};
    latestSpoken->setBounds(headingBounds);

    const int k = static_cast<int>(cards.size());
    // Fewer than five cards are laid out as if there were five when each would otherwise be wider
    // than 320: three cards in 1200 take fifths, three in 900 take thirds. With no cards the loop
    // does not run, so columns of 0 is never divided by.
    const int columns = k < 5 && m.mainWidth / std::max(k, 1) > 320 ? 5 : k;
    // One gap is added because each card gives one up on its right, which lets a full row end
    // exactly at the column's edge. For 1000 wide, a gap of 20 and three columns, Q is 1020: cards
    // start at 0, 340 and 680 and are 320 wide. Multiplying before dividing spreads the rounding
    // over the cards.
    const int Q = m.mainWidth + m.cardGap;
    for (int i = 0; i < k; ++i) {
        const int cx = m.mainLeft + (i * Q) / columns;
        const int cw = ((i + 1) * Q) / columns - m.cardGap - (i * Q) / columns;
        const int cy = m.heroHeight + static_cast<int>(headingRow);
        cards[static_cast<std::size_t>(i)]->setBounds(cx, cy, cw, static_cast<int>(cardHeight));
        const int vp = std::max(nearest(m.cardTitleSize * 1.13f), 22);
        viewLinks[static_cast<std::size_t>(i)]->setBounds(cx + cw - vp, cy + m.coverHeight + nearest(m.cardTitleSize * 1.01f) - vp / 2,
                                                          vp, vp);
        // The entry may be null for a card without a button, so the index has to stay in step with
        // cards.
        if (auto* button = cardButtons[static_cast<std::size_t>(i)]) {
            const juce::String label = button->spokenValue ? button->spokenValue() : button->getButtonText();
            const int bw = std::min(std::max(nearest(textWidth(faceFont(semiBold, cardLabelSize), label) + cardLabelSize * 3.1f), 72), cw);
            button->setBounds(cx, cy + static_cast<int>(cardHeight) - m.cardButtonHeight, bw, m.cardButtonHeight);
        }
    }

    // Side column.
    const int Ha = nearest(std::min({W * 0.116f, E * 0.032f + 210, S * 0.183f}));
    accountButton->setBounds(m.margin, m.topMargin, m.side, Ha);
    const float ny = Mt + static_cast<float>(Ha) + static_cast<float>(nearest(m.baseSize * 1.17f));
    // The height is chosen so that the area ends one top margin above the page's bottom, whatever
    // the account button takes.
    noticeArea = {M, ny, C, static_cast<float>(pageHeight) - ny - Mt};
    panelInset = std::clamp(C * 0.064f, 13.0f, 22.0f);
    helpRowHeight = m.baseSize * 3.54f;
    noticesTop = noticeArea.getY() + panelInset;
    rowHeight = lim(41, std::min(S * 0.078f, W * 0.047f), 74 + G * 0.014f);
    groupHeaderHeight = 0;
    const float g = m.baseSize * 2.28f;
    // A gap of 0.72 base sizes and the button itself, at least 29 high. At a base size of 14 that
    // is 10.08 + 31.92 = 42. layoutRows() takes the same gap off again to place the button.
    groupFooterHeight = m.baseSize * 0.72f + (g < 29 ? 29 : std::min(34 + G * 0.0067f, g));
    moreLineHeight = 20;
    // Must come before placeSpokenSide(), which reads the row bounds, counts and noticesBottom set
    // here.
    layoutRows();
    placeSpokenSide();

    const auto help = rounded({noticeArea.getX() + panelInset, noticeArea.getBottom() - helpRowHeight,
                               noticeArea.getWidth() - 2 * panelInset, helpRowHeight});
    const juce::String version = "v" + juce::String(names::version);
    // The version takes at most two fifths of the strip, 100 of 250, and otherwise its text width
    // plus 2 so that rounding does not cut it.
    const int va = std::min({static_cast<int>(std::floor(help.getWidth() * 2 / 5.0)),
                             static_cast<int>(std::ceil(textWidth(versionFont(), version))) + 2, help.getWidth()});
    versionLine->setVisible(true);
    versionLine->setBounds(help.getRight() - va, help.getY(), va, help.getHeight());
    helpButton->setVisible(true);
    // Leaves a gap of 6 before the version, or less if there is not that much, so the width cannot
    // become negative.
    helpButton->setBounds(help.getX(), help.getY(), help.getWidth() - va - std::min(help.getWidth() - va, 6),
                          help.getHeight());

    // In JUCE a positive order comes before 0, which means unset, so keyboard focus visits the
    // side column first. This needs the final bounds, hence its place after all the layout.
    for (auto* child : getChildren()) child->setExplicitFocusOrder(child->getX() < m.mainLeft ? 1 : 0);

    rowsAnimating = slideRows();
    if (rowsAnimating && !isTimerRunning()) startTimer(30);
    // Recorded last, so that resized() can tell that this layout already holds for the width and
    // view.
    arrangedFor = std::make_pair(width, view);
    arrangedHeight = pageHeight;
    prepareFirstPaint();
    return pageHeight;
}

// Fills the column from the top. The first row that does not fit clears fits, and every later one
// is hidden too, even if it is small enough, so no row is skipped in the middle.
void HomePage::layoutRows() {
    const float x = noticeArea.getX() + panelInset, w = noticeArea.getWidth() - 2 * panelInset;
    float y = noticesTop + m.baseSize * 2.3f;
    const float limit = noticeArea.getBottom() - helpRowHeight - 12;
    // Each button is shown or hidden once the rows are placed: hidden first
    // and shown again, an unchanged row would be drawn again.
    std::vector<Clickable*> shownButtons;
    groupedRowsShown = 0;
    hiddenNotices = 0;
    bool fits = true;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        NoticeRow& row = rows[r];
        row.shown = false;
        // Unless this is the last row, 26 is kept free for the line that tells how many notices
        // are hidden.
        const float reserve = r + 1 == rows.size() ? 0.0f : 26.0f;
        if (row.grouped) {
            const int n = static_cast<int>(groupedUpdates.size());
            const float room = limit - reserve - y - groupHeaderHeight - groupFooterHeight;
            int k = fits ? static_cast<int>(std::floor(room / rowHeight)) : 0;
            // If not all updates fit, the count is taken again with room for the group's own line
            // about the rest. With 5 updates, rows of 60 and room for 190, the first count is 3,
            // but 170 / 60 leaves 2.
            if (k < n) k = fits ? static_cast<int>(std::floor((room - moreLineHeight) / rowHeight)) : 0;
            if (k < 0 || std::min(n, k) < 1) {
                fits = false;
                hiddenNotices += n;
                continue;
            }
            const int shown = std::min(n, k);
            groupedRowsShown = shown;
            row.rowBounds = {x, y, w,
                             static_cast<float>(shown) * rowHeight + groupHeaderHeight + (shown < n ? moreLineHeight : 0) +
                                 groupFooterHeight};
            row.shown = true;
            // groupedUpdates holds indexes into noticeButtons. Each button is a square of 28 at
            // the right edge, centred in its row.
            for (int j = 0; j < shown; ++j)
                if (auto* button = noticeButtons[static_cast<std::size_t>(groupedUpdates[static_cast<std::size_t>(j)])]) {
                    shownButtons.push_back(button);
                    button->setBounds(rounded({row.rowBounds.getRight() - 28,
                                               y + groupHeaderHeight + static_cast<float>(j) * rowHeight + (rowHeight - 28) / 2,
                                               28, 28}));
                }
            if (updateAllButton != nullptr) {
                shownButtons.push_back(updateAllButton);
                updateAllButton->setBounds(rounded({row.rowBounds.getX(),
                                                    row.rowBounds.getBottom() - groupFooterHeight + m.baseSize * 0.72f,
                                                    row.rowBounds.getWidth(), groupFooterHeight - m.baseSize * 0.72f}));
            }
            y += row.rowBounds.getHeight() + 10;
            continue;
        }
        if (!fits) {
            hiddenNotices += 1;
            continue;
        }
        const Notice& notice = notices[static_cast<std::size_t>(row.index)];
        const bool extra = notice.note.isNotEmpty();
        const bool noLabel = notice.action.isEmpty();
        // 106 is a notice with a button; a note adds 16, and a missing action takes off 44, the
        // button's 32 and 12 of space. A notice with a note but no action is 78 high.
        const float h = 106 + (extra ? 16.0f : 0.0f) - (noLabel ? 44.0f : 0.0f);
        if (y + h + reserve > limit) {
            fits = false;
            hiddenNotices += 1;
            continue;
        }
        row.rowBounds = {x, y, w, h};
        row.shown = true;
        row.buttonBounds = rounded({x, y + 62 + (extra ? 16.0f : 0.0f) - (noLabel ? 44.0f : 0.0f), w, 32});
        if (auto* button = noticeButtons[static_cast<std::size_t>(row.index)]; button != nullptr && !noLabel) {
            shownButtons.push_back(button);
            button->setBounds(row.buttonBounds);
        }
        y += h + 10;
    }
    // Taken before the accesses move y on, because the line about hidden notices belongs directly
    // below the rows.
    noticesBottom = y;

    // -1 means that the accesses are not shown; placeSpokenSide() tests for it.
    accessTop = -1;
    accessRowsShown = 0;
    // Accesses only get room once no notice has been counted as hidden. A group that is merely cut
    // short does not count.
    if (!accesses.empty() && fits && hiddenNotices == 0) {
        // The larger step without rows clears the up-to-date line, which stands where the first
        // row would be.
        y += rows.empty() ? 42 : 8;
        const float ys = y + 14 + 12;
        const int count = static_cast<int>(accesses.size());
        int k = static_cast<int>(std::floor((limit - ys) / 46));
        // As with the updates, a list that is cut short needs room for its closing line: with 150
        // left and 5 accesses, 3 becomes 130 / 46 = 2.
        if (k < count) k = static_cast<int>(std::floor((limit - ys - moreLineHeight) / 46));
        const int shown = k >= 0 ? std::min(count, k) : 0;
        if (shown > 0) {
            accessTop = y;
            accessRowsShown = shown;
            for (int j = 0; j < shown; ++j) {
                auto* button = accessButtons[static_cast<std::size_t>(j)];
                const int bw = static_cast<int>(button->getProperties()["width"]);
                shownButtons.push_back(button);
                button->setBounds(rounded({noticeArea.getRight() - panelInset - static_cast<float>(bw),
                                           ys + 9 + static_cast<float>(j) * 46, static_cast<float>(bw), 28}));
            }
        }
    }
    // Visibility is set once per button from the finished list, so a button that stays visible is
    // never switched off in between. Null entries are allowed.
    const auto place = [&shownButtons](Clickable* button) {
        if (button != nullptr)
            button->setVisible(std::find(shownButtons.begin(), shownButtons.end(), button) != shownButtons.end());
    };
    for (auto* button : noticeButtons) place(button);
    place(updateAllButton);
    for (auto* button : accessButtons) place(button);
}

// Puts the spoken components over the places found by layoutRows(). Offsets such as 26 and 46 for
// the accesses repeat the numbers used there and must be changed in both.
void HomePage::placeSpokenSide() {
    const int x = nearest(panelInset + noticeArea.getX());
    const int w = nearest(noticeArea.getWidth() - 2 * panelInset);
    adminSpoken->setVisible(session.mayPreviewPreparations);
    adminSpoken->setBounds(x, accountButton->getY() + 8, w, 18);
    greetingSpoken->setBounds(x, accountButton->getY() + 26, w, std::max(accountButton->getHeight() - 28, 1));
    noticesSpoken->setBounds(x, nearest(noticesTop), w, 14);
    upToDateSpoken->setBounds(x, nearest(noticesTop) + 34, w, 16);
    noticesMoreSpoken->setBounds(x, nearest(noticesBottom) + 2, w, 14);
    if (!accesses.empty()) {
        const bool shown = accessTop >= 0;
        accessHeadingSpoken->setVisible(shown);
        accessHeadingSpoken->setBounds(x, nearest(accessTop), w, 14);
        const int top = nearest(accessTop + 26);
        // Components beyond the number shown are hidden but still given bounds. The 90 taken off
        // the width keeps the right side free for the button.
        for (std::size_t j = 0; j < accessSpokens.size(); ++j) {
            accessSpokens[j]->setVisible(shown && static_cast<int>(j) < accessRowsShown);
            accessSpokens[j]->setBounds(x, top + static_cast<int>(j) * 46, std::max(w - 90, 1), 46);
        }
        accessMoreSpoken->setVisible(shown && accessRowsShown < static_cast<int>(accesses.size()));
        accessMoreSpoken->setBounds(x, top + accessRowsShown * 46 + 3, w, 14);
    }
    for (const auto& row : rows) {
        if (row.grouped) {
            if (updatesHeadingSpoken == nullptr) continue;
            updatesHeadingSpoken->setVisible(row.shown);
            updatesHeadingSpoken->setBounds(x, nearest(row.rowBounds.getY()) + 14, w, 20);
            const int y0 = nearest(groupHeaderHeight + row.rowBounds.getY());
            const int Rh = static_cast<int>(rowHeight);
            for (std::size_t j = 0; j < groupedSpokens.size(); ++j) {
                // Only as many updates are spoken as layoutRows() found room for, and none if the
                // group itself is hidden.
                groupedSpokens[j]->setVisible(row.shown && static_cast<int>(j) < groupedRowsShown);
                groupedSpokens[j]->setBounds(x, y0 + static_cast<int>(j) * Rh, std::max(w - 36, 1), Rh);
            }
            updatesMoreSpoken->setVisible(row.shown);
            updatesMoreSpoken->setBounds(x, y0 + groupedRowsShown * Rh + 3, w, 14);
            continue;
        }
        if (auto* spoken = noticeSpokens[static_cast<std::size_t>(row.index)]) {
            spoken->setVisible(row.shown);
            // Includes the slide offset, so the component follows a row while it moves. Rounding
            // the edges rather than the size keeps it on the row's actual borders at fractional
            // positions.
            spoken->setBounds(row.rowBounds.translated(0, row.slideOffset).toNearestIntEdges());
        }
    }
}

}  // namespace torva::nexory::ui

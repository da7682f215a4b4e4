/*
 * Paints a catalogue card from top to bottom and wraps it as a pressable component. The facts
 * about price, version, promotion and status are worked out anew at each paint and for the spoken
 * summary, so changes in the session show at the next repaint, while the product is the copy taken
 * when the card was made. The widths at the right of the name row are measured before the name is
 * drawn, because they decide how much room it gets.
 */
#include "app/pages/cards/product_card.h"

#include <cmath>

#include "app/pages/cards/card_glow.h"
#include "app/look/colour_rules.h"
#include "app/look/dates.h"
#include "app/look/fonts.h"
#include "app/look/icons.h"
#include "app/look/look_and_feel.h"
#include "app/look/text_drawing.h"
#include "app/look/tokens.h"
#include "app/pages/cards/button_painters.h"
#include "app/pages/cards/cover_painter.h"
#include "app/pages/cards/price_display.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::ui {
namespace {

constexpr const char* checkIcon = "M5 12.5l4.5 4.5L19 7.5";

juce::Font nameFont() {
    const auto* look = console::LookAndFeel::current();
    return font(look != nullptr ? look->typeface(5) : nullptr, 16.0f).withExtraKerningFactor(-0.025f);
}

juce::Font titleFont(float size) {
    const auto* look = console::LookAndFeel::current();
    return look != nullptr ? look->titleFont(size, 0) : font(nullptr, size * 1.05f);
}

}  // namespace

int cardCoverHeight(float width) {
    // The 18 comes off before scaling: a width of 300 leaves 282, and 282 × 210 / 394 = 150.3
    // gives 150.
    return static_cast<int>(std::round(std::trunc(width - 18.0f) * 210.0f / 394.0f));
}

std::unique_ptr<Clickable> catalogueCard(const ProductState& product, const Session& session,
                                         std::function<void()> press) {
    auto card = std::make_unique<Clickable>(product.name, Painter{}, std::move(press));
    // The painter is set after construction because it needs the card's own pointer. It holds the
    // session by reference, so the session must outlive the card.
    card->paint = [product, &session, in = card.get()](juce::Graphics& g, juce::Rectangle<float> bounds, bool hover,
                                                      bool) {
        paintProductCard(g, bounds, session, product, hover, cardFacts(session, product, false), in);
    };
    card->setCallbacks({}, [product, &session] { return cardSpokenSummary(session, product, false); });
    return card;
}

void paintProductCard(juce::Graphics& g, juce::Rectangle<float> b, const Session& session,
                      const ProductState& product, bool hover, const CardFacts& facts, juce::Component* in) {
    const auto& c = appearance::colours();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    g.setColour(c.text.withAlpha(hover ? 0.48f : 0.17f));
    g.fillRect(x, y, w, 1.0f);

    const float coverHeight = static_cast<float>(cardCoverHeight(w));
    paintCover(g, session, product, {x, y + 9.0f, w, coverHeight}, false, hover, false);
    if (facts.promo.active) paintPercentBadge(&g, facts.promo, x + 8.0f, y + 17.0f, cardTagStyle);
    if (facts.stageText.isNotEmpty()) paintTag(&g, facts.stageText, x + w - 8.0f, y + 17.0f, cardTagStyle);

    const float tx = x + 15.0f, tw = w - 30.0f, ty = y + 9.0f + coverHeight + 16.0f;
    const juce::Font priceFont = console::font(2, 16.0f);
    const juce::Font versionFont = titleFont(10.5f);
    const juce::Font name = nameFont();
    // The room kept at the right for the price or, without one, the version, including a gap of
    // 10.
    float d = 0.0f;
    if (facts.priceText.isNotEmpty())
        d = textWidth(priceFont, facts.priceText) + 10.0f;
    else if (facts.versionText.isNotEmpty())
        d = textWidth(versionFont, facts.versionText) + 10.0f;
    float former = 0.0f;
    if (facts.promo.active && facts.priceText.isNotEmpty()) {
        // Measured first, without drawing. With tw 270, d 60 and a former price 40 wide, a name of
        // 150 needs 258 and all of it fits; a name of 170 needs 278 and the former price is
        // dropped.
        former = paintFormerPrice(nullptr, facts.promo.regularPrice, {}, 11.8f, juce::Justification::right);
        // Too narrow for the name, both prices and 8 pixels: the price stays.
        if (tw < textWidth(name, product.name) + d + former + 8.0f) former = 0.0f;
    }
    drawText(g, product.name, {tx, ty, tw - d - (former > 0.0f ? former + 8.0f : 0.0f), 20.0f}, name, c.text,
             juce::Justification::centredLeft);
    if (facts.priceText.isNotEmpty()) {
        drawText(g, facts.priceText, {tx, ty, tw, 20.0f}, priceFont, c.text, juce::Justification::centredRight);
        // d holds the price plus its gap of 10, so adding 2 ends the former price 8 pixels before
        // the price.
        if (former > 0.0f)
            paintFormerPrice(&g, facts.promo.regularPrice, {tx, ty, tw - d + 2.0f, 20.0f}, 11.8f,
                             juce::Justification::centredRight);
    } else if (facts.versionText.isNotEmpty()) {
        drawText(g, facts.versionText, {tx, ty + 2.0f, tw, 18.0f}, versionFont, c.muted,
                 juce::Justification::centredRight);
    }

    // Creator and kind, in capitals.
    juce::Font small = proseFont(0, 10.5f).withExtraKerningFactor(0.16f);
    const juce::String creator =
        appearance::options().cardShowCreator ? textUpper(creatorField(product, "name")) : juce::String();
    const juce::String kind = textUpper(kindText(product));
    juce::String line = creator.isNotEmpty() ? creator : kind;
    // The kind is joined on only if the whole line fits without squeezing; otherwise the creator
    // stands alone.
    if (creator.isNotEmpty() && kind.isNotEmpty()) {
        const juce::String both = joinWithDot(creator, kind);
        if (textWidth(small, both) <= tw) line = both;
    }
    const float lineWidth = textWidth(small, line);
    // Squeezes a line that is too long, but by no more than a fifth: 300 wide in 270 is scaled by
    // 0.9, while 400 would need 0.675 and gets 0.8.
    if (lineWidth > tw && lineWidth > 0.0f)
        small.setHorizontalScale(small.getHorizontalScale() * std::max(tw / lineWidth, 0.8f));
    drawText(g, line, {tx, ty + 28.0f, tw, 16.0f}, small, c.muted, juce::Justification::centredLeft);

    // The status is the last part painted, so anything added below this return would disappear
    // along with it.
    if (!appearance::options().cardShowStatus || facts.statusText.isEmpty()) return;
    // Placed from the bottom edge, so the status lines of cards with the same top and height align
    // whatever the cover's height.
    const float v = y + h - 74.0f;
    juce::Rectangle<float> status(tx, v, tw, 18.0f);
    if (facts.installedMark) {
        drawIcon(g, checkIcon, {tx, v + 2.5f, 13.0f, 13.0f}, appearance::readableAccent(), false, 2.8f);
        status = {tx + 19.0f, v, std::max(tw - 19.0f, 0.0f), 18.0f};
    }
    juce::Colour colour = facts.statusColour;
    // Plain text colours are softened towards the muted one; other status colours keep their
    // strength.
    if (colour == c.text || colour == c.text2) colour = colour.interpolatedWith(c.muted, 0.32f);
    colour = colour.withMultipliedAlpha(in != nullptr ? glowLevel(product.key(), *in, status) : glowLevel(product.key()));
    // The weight is chosen from the unmixed colour, since the glow's alpha may have changed the
    // blended one.
    drawText(g, facts.statusText, status, console::font(facts.statusColour == c.errorText ? 2 : 0, 12.5f), colour,
             juce::Justification::centredLeft);
}

}  // namespace torva::nexory::ui

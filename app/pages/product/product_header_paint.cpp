// The product header's drawing, in the order of its layout.
#include <algorithm>
#include <cmath>

#include "app/pages/cards/card_glow.h"
#include "app/look/colour_rules.h"
#include "app/look/dates.h"
#include "app/look/icons.h"
#include "app/look/look_and_feel.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/pages/cards/button_painters.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/cards/cover_painter.h"
#include "app/pages/cards/kind_label.h"
#include "app/pages/cards/page_fonts.h"
#include "app/pages/cards/price_display.h"
#include "app/pages/product/product_header.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::ui {
namespace {

constexpr const char* checkIcon = "M5 12.5l4.5 4.5L19 7.5";
// The first number of each style is the tag's height. paintPanel subtracts half of 25 and
// paintSubtitle half of 20 to centre their tags, so a new height here needs the matching offset
// there.
constexpr TagStyle coverTagStyle{25.0f, 12.7f, 9.0f, 6.0f};
constexpr TagStyle promoBadgeStyle{25.0f, 12.7f, 9.0f, 6.0f};
constexpr TagStyle subtitleTagStyle{20.0f, 10.8f, 7.0f, 5.0f};

}  // namespace

// The rectangles and tops come from the layout and are not computed here. An empty rectangle, an
// empty string or a negative dividerY means that the part is absent, and its step is skipped
// without moving the others.
void ProductHeaderBlock::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    // Everything after this return dereferences product, as paintSubtitle does, so the null case
    // has to end here with its single line of text.
    if (product == nullptr) {
        drawText(g, text(Text::productGone), {0.0f, 54.0f, static_cast<float>(getWidth()), 48.0f},
                 console::font(0, 16.0f / 1.4f), c.text, juce::Justification::centredLeft);
        return;
    }
    paintCover(g, session, *product, cover, false, false, true);
    const juce::String stage = stageText();
    // paintTag takes the tag's right edge, so a longer stage text grows to the left and stays 12
    // inside the cover.
    if (stage.isNotEmpty())
        paintTag(&g, stage, cover.getRight() - 12.0f, cover.getY() + 12.0f, coverTagStyle);

    // A cover that arrived after the layout, in the other shape, asks for
    // one more layout.
    if (session.images != nullptr) {
        const juce::Image picture = session.images->request(product->field("coverPath"));
        // A picture that has not arrived is not valid and leaves the shape as it was; the height
        // check keeps the division below from zero.
        if (picture.isValid() && picture.getHeight() > 0) {
            const float ratio = static_cast<float>(picture.getWidth()) / static_cast<float>(picture.getHeight());
            // A 1920 by 1080 picture gives 1.78 and counts as a banner, and so does 2:1; a square
            // one gives 1.0 and does not.
            const bool banner = ratio >= 1.72f && ratio <= 2.05f;
            if (banner != pictureBanner) {
                // The new shape is stored before the call is posted, so further paints with the
                // same picture find no difference and do not ask for a layout again.
                pictureBanner = banner;
                std::weak_ptr<bool> weak = alive;
                juce::Component::SafePointer<ProductHeaderBlock> self(this);
                // Posted, because a layout must not move the rectangles while this paint is still
                // using them. The block can be gone by the time the call runs, hence the two
                // checks made inside it.
                juce::MessageManager::callAsync([weak, self] {
                    if (weak.expired() || self == nullptr)
                        return;
                    if (self->relayout)
                        self->relayout();
                    self->repaint();
                });
            }
        }
    }

    const juce::String kind = kindText(*product);
    if (kind.isNotEmpty())
        paintKindLabel(g, kind, {column.getX(), column.getY(), column.getWidth(), 16.0f}, 11.5f, c.label);
    drawFittedText(g, product->name, titleRect, faceFont(expanded, titleSize).withExtraKerningFactor(-0.048f), c.text,
                   juce::Justification::centredLeft);
    paintSubtitle(g);
    // The box is far taller than a tagline needs: only the width limits the text, and the parts
    // below start at tops of their own.
    const juce::String tagline = product->field("tagline");
    if (tagline.isNotEmpty())
        paintText(&g, tagline, {column.getX(), taglineTop, textWidth, 10000.0f}, 0, 16.0f, c.body, 0.0f);

    paintPanel(g);
    paintBetaPanel(g);

    if (!adviceBox.isEmpty())
        paintText(&g, text(Text::bellDawAdvice), adviceBox, 0, 14.0f, c.muted, 3.0f);
    if (!detailsPanel.isEmpty()) {
        g.setColour(c.chip);
        g.fillRoundedRectangle(detailsPanel, appearance::metrics().cornerControl);
        const juce::String details = detailsText();
        if (details.isNotEmpty())
            paintText(&g, details,
                      {detailsPanel.getX() + 16.0f, detailsPanel.getY() + 14.0f, detailsPanel.getWidth() - 32.0f,
                       detailsPanel.getHeight() - 28.0f},
                      0, 13.0f, c.muted, 3.0f);
    }
    // The layout marks a missing divider with a negative value, so zero still counts as a
    // position.
    if (dividerY >= 0.0f) {
        g.setColour(c.divider);
        g.fillRect(column.getX(), dividerY, textWidth, 1.0f);
    }
    if (overview.isNotEmpty()) {
        // The heading is 16 high and the text starts 28 below its top, which leaves 12 between
        // them. The notes below use the same spacing.
        paintKindLabel(g, text(Text::productStory), {column.getX(), overviewTop, column.getWidth(), 16.0f}, 11.5f,
                       c.label);
        paintText(&g, overview, {column.getX(), overviewTop + 28.0f, textWidth, 100000.0f}, 0, 15.0f, c.body, 3.0f);
    }
    if (notes.isNotEmpty()) {
        paintKindLabel(g, notesTitle, {column.getX(), notesTop, column.getWidth(), 16.0f}, 11.5f, c.label);
        paintText(&g, notes, {column.getX(), notesTop + 28.0f, textWidth, 100000.0f}, 0, 15.0f, c.body, 3.0f);
    }
}

// Places the category at the left and the stage tag after it. The tag's width is reserved first,
// so in a narrow header the category is what gets shortened.
void ProductHeaderBlock::paintSubtitle(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const juce::String stage = stageText();
    // The width must agree with what paintTag draws: the font size 10.8 is the one in
    // subtitleTagStyle, and the 14 added is twice its third number.
    const float stageWidth =
        stage.isNotEmpty()
            ? std::ceil(ui::textWidth(console::font(3, 10.8f).withExtraKerningFactor(0.045f), textUpper(stage)) + 14.0f)
            : 0.0f;
    float x = subtitle.getX();
    const juce::String category = product->field("category");
    // In a 300 wide subtitle with a 60 wide tag, 231 is left. A category measuring 100 takes 102
    // and the tag starts at 111; one too long takes all 231, and the tag then ends exactly at 300.
    const float room = std::max(subtitle.getWidth() - stageWidth - 9.0f, 0.0f);
    // With 36 or less left the category is dropped rather than squeezed, x stays at the left edge
    // and the tag moves there.
    if (category.isNotEmpty() && room > 36.0f) {
        const juce::Font font = console::font(1, 14.0f);
        const float w = std::min(ui::textWidth(font, category) + 2.0f, room);
        drawFittedText(g, category, {x, subtitle.getY(), w, subtitle.getHeight()}, font, c.muted,
                       juce::Justification::centredLeft);
        x += w + 9.0f;
    }
    if (stageWidth > 0.0f && x + stageWidth <= subtitle.getRight())
        paintTag(&g, stage, x + stageWidth, subtitle.getY() + 12.0f - 10.0f, subtitleTagStyle);
}

// Without format chips the panel is a dark gradient in both themes, so its inks are fixed light
// colours; with chips it follows the theme. Each later colour choice has to respect that same
// flag.
void ProductHeaderBlock::paintPanel(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const bool gradient = formatChips.empty();
    if (gradient) {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff303030), panel.getTopLeft(), juce::Colour(0xff181819),
                                               panel.getBottomRight(), false));
        g.fillPath(cutCornerPath(panel, 16.0f, 8.0f));
    } else {
        // The outline is the rim left visible by a second shape, one unit smaller, filled on top.
        // For a 45 degree cut, an inset of 1 turns 17 into about 16.4, which keeps the rim equally
        // thick along the cut.
        g.setColour(c.blockLine);
        g.fillPath(cutCornerPath(panel, 17.0f, 8.0f));
        g.setColour(c.block);
        g.fillPath(cutCornerPath(panel.reduced(1.0f), 16.4f, 7.0f));
    }
    const juce::Colour kickerColour = gradient ? juce::Colour(0xffd5d0ca) : c.muted;
    drawText(g, textUpper(kicker), kickerBox, labelFont(11.0f, semiBold).withExtraKerningFactor(0.11f), kickerColour,
             juce::Justification::centredLeft);

    // fx is the running left edge: the tick moves it on, and the figure, the former price and the
    // badge are all placed from it.
    float fx = figureBox.getX();
    if (offer.kind == 7 && offer.install.state != 4) {  // a partial install is no finished one
        // The tick scales with the figure: a figureSize of 40 gives a side of 32 and moves the
        // figure 44 to the right.
        const float side = std::round(figureSize * 0.8f);
        // The dark panel keeps the accent itself: it reads there in both themes.
        drawIcon(g, checkIcon, {fx, figureBox.getCentreY() - side / 2.0f, side, side},
                 gradient ? c.accent : appearance::readableAccent(), false, 3.0f);
        fx += side + 12.0f;
    }
    const auto* look = console::LookAndFeel::current();
    const juce::Font priceFont = (look != nullptr ? look->priceFont(figureSize) : faceFont(expanded, figureSize))
                                     .withExtraKerningFactor(-0.01f);
    const juce::Rectangle<float> figureArea(fx, figureBox.getY(), figureBox.getRight() - fx, figureBox.getHeight());
    // The glow level is asked for the area the figure really occupies, so the area has to be
    // settled after the tick has moved fx.
    const juce::Colour figureColour =
        (gradient ? juce::Colour(0xfff5f0e9) : c.text).withMultipliedAlpha(glowLevel(productId, *this, figureArea));
    drawText(g, figure, figureArea, priceFont, figureColour, juce::Justification::centredLeft);
    if (promo.active && offer.kind == 9) {
        // The former price starts 14 after the measured figure. The 400 is only room for it; the
        // width that paintFormerPrice returns decides where the badge goes.
        const float end = fx + ui::textWidth(priceFont, figure) + 14.0f;
        const float former = paintFormerPrice(&g, promo.regularPrice, {end, figureBox.getY(), 400.0f, figureBox.getHeight()},
                                              19.0f, juce::Justification::centredLeft);
        paintPercentBadge(&g, promo, end + former + 12.0f, figureBox.getCentreY() - 12.5f, promoBadgeStyle);
    }
    if (!rowLineBox.isEmpty()) {
        // A failure in the error colour; on the dark panel in its light text,
        // where the error red would not read.
        const juce::Colour ink = rowLineFailure ? (gradient ? juce::Colour(0xffffb4a8) : c.errorText) : kickerColour;
        paintText(&g, rowLine, rowLineBox, 0, 17.0f, ink, 0.0f);
    }
    if (!noteBox.isEmpty()) {
        // On a promotion's last day its end takes the place of the offer's detail; on the other
        // days the detail keeps the box.
        if (promo.active && promo.lastDay && offer.kind == 9)
            paintPromoEnd(&g, promo, {noteBox.getX(), noteBox.getY(), noteBox.getWidth(), 20.0f}, 14.0f, false);
        else
            paintText(&g, offer.detail, noteBox, 0, 19.6f, kickerColour, 0.0f);
    }
}

void ProductHeaderBlock::paintBetaPanel(juce::Graphics& g) {
    // An empty betaPanel stands for no beta to show, and the other beta rectangles are not looked
    // at then.
    if (betaPanel.isEmpty())
        return;
    const auto& c = appearance::colours();
    g.setColour(c.blockLine);
    g.fillPath(cutCornerPath(betaPanel, 17.0f, 8.0f));
    g.setColour(c.block);
    g.fillPath(cutCornerPath(betaPanel.reduced(1.0f), 16.4f, 7.0f));
    drawText(g, textUpper(text(Text::filterBeta)), betaKicker, labelFont(11.5f, semiBold).withExtraKerningFactor(0.2f),
             c.muted, juce::Justification::centredLeft);
    float fx = betaFigure.getX();
    if (onBeta) {
        // The size is fixed here because the version is drawn at a fixed 26: the tick always moves
        // the text by 30.
        const float side = 18.0f;
        drawIcon(g, checkIcon, {fx, betaFigure.getCentreY() - side / 2.0f, side, side}, appearance::readableAccent(), false, 3.0f);
        fx += side + 12.0f;
    }
    drawText(g, textWith(Text::betaVersion, {{"version", shownVersion}}),
             {fx, betaFigure.getY(), betaFigure.getRight() - fx, betaFigure.getHeight()},
             faceFont(expanded, 26.0f).withExtraKerningFactor(-0.01f), c.text, juce::Justification::centredLeft);
    if (!betaNotesBox.isEmpty())
        paintText(&g, betaNotes, betaNotesBox, 0, 19.6f, c.body, 0.0f);
    // The progress text is fetched during the paint, so it is only as recent as the last repaint.
    if (!betaProgressLine.isEmpty())
        drawText(g, backProgress().text, betaProgressLine, console::font(0, 13.5f), c.muted,
                 juce::Justification::centredLeft);
}

}  // namespace torva::nexory::ui

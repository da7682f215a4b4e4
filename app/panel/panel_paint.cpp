// What lies under the console's children: the compact card with its header
// and warning box, or the wide card with its picture.
#include "app/look/drawing.h"
#include "app/look/drop_shadow.h"
#include "app/look/shapes.h"
#include "app/look/text_lookup.h"
#include "app/panel/nexory_panel.h"

namespace torva::nexory {

// Paints one of three things: a plain fill, the wide card through wideArt, or the compact card
// from its shadow up. The first two return early. The status text is not drawn here, only the box
// and icon that go with it.
void NexoryPanel::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const auto& options = appearance::options();
    // Both halves need languageChoice unset, so while it is set the card is painted even with
    // themeChoice present or an account known.
    if ((themeChoice != nullptr && !languageChoice) || (isAccountKnown() && !languageChoice)) {
        g.fillAll(c.app);
        return;
    }
    if (backgroundFill) g.fillAll(c.app);
    if (wide) {
        wideArt.paint(g, cardBounds, wideLogo.get(), appearance::currentLanguage.load() == appearance::Language::english);
        return;
    }
    const auto card = cardBounds.toFloat();
    const auto shape = ui::cutCornerPath(card, 26.0f, 10.0f);
    // Only alpha is kept, so a change of theme needs no new blur; cardBounds is the whole key
    // because corners, radius and drop are constants.
    if (!compactShadow.isValid() || compactShadowCard != cardBounds) {
        // The shadow's alpha as a drop shadow of radius 20, 8 pixels down,
        // makes it over the shape's bounds grown by the radius; the colour
        // goes on as it is drawn.
        constexpr int radius = 20;
        const juce::Point<int> drop{0, 8};
        compactShadowCard = cardBounds;
        // This is where the shadow lands, not the shape: bounds of 400 by 300 at the origin move
        // down 8 and grow by 21 each way, giving -21, -13, 442 by 342. The path is then shifted by
        // 21 and 13 into the image, and the drop leaves 21 pixels on each side.
        compactShadowArea = (shape.getBounds().getSmallestIntegerContainer() + drop).expanded(radius + 1);
        compactShadow = juce::Image(juce::Image::SingleChannel, compactShadowArea.getWidth(),
                                    compactShadowArea.getHeight(), true);
        juce::Graphics sg(compactShadow);
        juce::Path local(shape);
        local.applyTransform(juce::AffineTransform::translation(static_cast<float>(-compactShadowArea.getX()),
                                                                static_cast<float>(-compactShadowArea.getY())));
        ui::drawDropShadowForPath(sg, local, juce::Colours::white, radius, drop);
    }
    g.setColour(c.shadow);
    // The last argument makes the image a stencil for the current colour, so c.shadow has to be
    // set first.
    g.drawImageAt(compactShadow, compactShadowArea.getX(), compactShadowArea.getY(), true);
    g.setColour(c.block);
    g.fillPath(shape);
    g.setColour(c.blockLine);
    // Half a pixel in on each side puts the stroke's outer edge on the card's edge; the max keeps
    // a tiny card from a negative size.
    g.strokePath(ui::cutCornerPath(card.withSizeKeepingCentre(std::max(0.0f, card.getWidth() - 1.0f),
                                                              std::max(0.0f, card.getHeight() - 1.0f)),
                                   26.0f, 10.0f),
                 juce::PathStrokeType(1.0f));

    const auto header = headerBounds.toFloat();
    float tx = header.getX();
    if (logo != nullptr && options.brandShowSymbol) {
        logo->drawWithin(g, {header.getX(), header.getY(), 46.0f, 44.0f},
                         juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
        tx = header.getX() + 59.0f;
    }
    const float tw = header.getRight() - tx;
    const auto* look = console::LookAndFeel::current();
    g.setColour(c.text);
    g.setFont(ui::font(look != nullptr ? look->typeface(4) : nullptr, 20.0f).withExtraKerningFactor(-0.01f));
    // With the descriptor the name takes 3 to 25 below the header's top and the descriptor 28 to
    // 41; alone it takes 11 to 33, centred on the logo's 44 pixels.
    g.drawText(ui::text(ui::Text::brandName),
               juce::Rectangle<float>(tx, header.getY() + (options.brandShowDescriptor ? 3.0f : 11.0f), tw, 22.0f),
               juce::Justification::centredLeft, true);
    if (options.brandShowDescriptor) {
        g.setColour(c.muted);
        g.setFont((look != nullptr ? look->titleFont(10.0f, 1) : ui::proseFont(1, 10.0f)).withExtraKerningFactor(0.16f));
        g.drawText(ui::text(ui::Text::brandDescriptor).toUpperCase(),
                   juce::Rectangle<float>(tx + 0.5f, header.getY() + 28.0f, tw, 13.0f),
                   juce::Justification::centredLeft, true);
    }

    if (warningBounds.getWidth() > 0 && warningBounds.getHeight() > 0 && statusLabel.isVisible()) {
        const auto box = warningBounds.toFloat();
        g.setColour(juce::Colours::white.withAlpha(0.05f));
        g.fillRoundedRectangle(box, 8.0f);
        g.setColour(juce::Colours::white.withAlpha(0.12f));
        g.drawRoundedRectangle(box.reduced(0.5f), 8.0f, 1.0f);
        // Scaling from the 24 unit grid to 17 pixels comes before stroking, so the line stays 2
        // pixels thick. The last, 0.01 long segment shows as a dot through its rounded ends.
        juce::Path icon = juce::Drawable::parseSVGPath("M12 4.5l9 15.5h-18zM12 10.5v4M12 17.2v.01");
        icon.applyTransform(juce::AffineTransform::scale(17.0f / 24.0f)
                                .translated(box.getX() + 16.0f, static_cast<float>(statusLabel.getY()) + 1.0f));
        g.setColour(c.text2);
        g.strokePath(icon, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

}  // namespace torva::nexory

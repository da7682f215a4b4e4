/*
 * Paints the wide card from back to front: its shadow, then, clipped to the rounded outline, the
 * backdrop, brand row, divider and picture. The costly steps are kept as images, each remade when
 * it is empty or no longer fits what it was made for. They form a chain: the picture gives the
 * half-size shadow, and both are merged into a layer at device pixels. A new picture therefore
 * drops the shadow, and the layer's key carries the language too. Emptying the images is enough to
 * have the next paint build them again.
 */
#include "app/panel/wide_card_art.h"

#include <cmath>

#include "app/look/device_copy.h"
#include "app/look/drawing.h"
#include "app/look/fonts.h"
#include "app/look/shapes.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"

namespace torva::nexory {

namespace {

// The windows in makePicture are placed in absolute units of this square, so another side would
// crop or pad them, not scale them.
constexpr int pictureSide = 1176;

// One plug-in window of the picture: a panel with knobs and a waveform.
void paintPluginWindow(juce::Graphics& g, juce::Rectangle<float> r, juce::Colour body, juce::Colour line,
                       juce::Colour accent, float phase) {
    g.setColour(body);
    g.fillPath(ui::cutCornerPath(r, 46.0f, 26.0f));
    g.setColour(line);
    g.strokePath(ui::cutCornerPath(r.reduced(1.5f), 44.0f, 25.0f), juce::PathStrokeType(3.0f));

    const float pad = r.getWidth() * 0.08f;
    // Each removeFromTop shrinks inner, so later fractions are of what is left and the order of
    // the steps sets the layout. A 600 by 400 window has a pad of 48 and an inner area of 504 by
    // 304, of which about 116 in height remains for the knobs.
    auto inner = r.reduced(pad);
    // Title bar.
    g.setColour(line);
    g.fillRoundedRectangle(inner.removeFromTop(18.0f).withWidth(inner.getWidth() * 0.35f), 9.0f);
    inner.removeFromTop(pad * 0.6f);
    // Waveform.
    auto wave = inner.removeFromTop(inner.getHeight() * 0.42f);
    juce::Path p;
    const int steps = 160;
    for (int i = 0; i <= steps; ++i) {
        const float x = wave.getX() + wave.getWidth() * static_cast<float>(i) / steps;
        const float t = static_cast<float>(i) / steps;
        // The envelope is zero at both ends, so the wave starts and finishes on the centre line
        // whatever the phase.
        const float envelope = std::sin(t * juce::MathConstants<float>::pi);
        const float y = wave.getCentreY() + wave.getHeight() * 0.42f * envelope *
                                                std::sin(t * 38.0f + phase) * std::cos(t * 7.0f + phase * 0.5f);
        if (i == 0)
            p.startNewSubPath(x, y);
        else
            p.lineTo(x, y);
    }
    g.setColour(accent);
    g.strokePath(p, juce::PathStrokeType(5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    inner.removeFromTop(pad * 0.7f);
    // Knobs.
    const int knobs = 4;
    // The smaller limit wins, so the knobs fit both the height left and four columns: with 116 by
    // 504 left, about 81 from the height against 84 from the width.
    const float size = std::min(inner.getHeight() * 0.7f, inner.getWidth() / (knobs * 1.5f));
    for (int i = 0; i < knobs; ++i) {
        const float cx = inner.getX() + inner.getWidth() * (static_cast<float>(i) + 0.5f) / knobs;
        const float cy = inner.getY() + size * 0.6f;
        g.setColour(line);
        g.fillEllipse(cx - size / 2.0f, cy - size / 2.0f, size, size);
        juce::Path arc;
        // Angles run clockwise from the top, over a full sweep of 4.8 radians from -2.4. The knobs
        // stand at 25, 43, 61 and 79 per cent of it; the first ends at -1.2.
        const float start = -2.4f, end = start + 4.8f * (0.25f + 0.18f * static_cast<float>(i));
        arc.addCentredArc(cx, cy, size * 0.62f, size * 0.62f, 0.0f, start, end, true);
        g.setColour(accent);
        g.strokePath(arc, juce::PathStrokeType(7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour(body.brighter(0.6f));
        // Sine for x and minus cosine for y match the arc's angles with y pointing down, so the
        // pointer aims at the arc's end.
        g.drawLine(cx, cy, cx + std::sin(end) * size * 0.38f, cy - std::cos(end) * size * 0.38f, 5.0f);
    }
}

}  // namespace

juce::Image WideCardArt::makePicture(bool english) {
    juce::Image image(juce::Image::ARGB, pictureSide, pictureSide, true);
    juce::Graphics g(image);
    const juce::Colour accent(0xffffc634), body(0xff1e1e1e), line(0xff454440);
    // Three windows fanned out, the front one with the product's accent.
    // The left quarter stays empty: the wide card's sign-in column lies over it.
    (void)english;
    // Later windows cover earlier ones, so the order of these calls is the stacking. What they
    // leave transparent matters too, as the shadow is cast from the picture's alpha.
    paintPluginWindow(g, {420.0f, 150.0f, 600.0f, 400.0f}, body.brighter(0.08f), line, accent.withAlpha(0.45f), 1.3f);
    paintPluginWindow(g, {270.0f, 400.0f, 640.0f, 430.0f}, body, line, juce::Colour(0xffd6d3cc), 0.4f);
    paintPluginWindow(g, {450.0f, 650.0f, 600.0f, 400.0f}, body.darker(0.2f), line, accent, 2.1f);
    return image;
}

// The card's shadow and the device layer go as well. pictureEnglish and layerPixels may keep old
// values, since an invalid image forces a rebuild before they are compared.
void WideCardArt::release() {
    picture = {};
    shadow = {};
    shadowSize = 0;
    cardShadow = {};
    cardShadowMade = {};
    layer = {};
    layerMade = {};
}

void WideCardArt::paint(juce::Graphics& g, juce::Rectangle<int> card, const juce::Drawable* logo, bool english) {
    const auto& c = appearance::colours();
    const auto& options = appearance::options();
    const auto box = card.toFloat();
    juce::Path outline;
    ui::roundedPath(outline, box, 16.0f);
    // The position is left at zero so that a card that only moves keeps its shadow; the colour is
    // part of the key because it is baked into the image.
    const Made shadowFor{{0, 0, card.getWidth(), card.getHeight()}, c.shadow, appearance::darkTheme(), 1.0f};
    if (!cardShadow.isValid() || !(cardShadowMade == shadowFor)) {
        // The blur is made at the card's own size whatever the scale, as a
        // shadow drawn straight into the context is.
        constexpr int radius = 20, drop = 8;
        const int margin = radius + 2;
        // With a margin of 22 the image starts 22 left of and 14 above the card. The path sits at
        // 22, 14 inside it, and the drop of 8 brings the blur to 22, 22, leaving equal room on all
        // sides.
        cardShadowAt = {-margin, drop - margin};
        cardShadow = juce::Image(juce::Image::ARGB, card.getWidth() + 2 * margin, card.getHeight() + 2 * margin, true);
        juce::Graphics sg(cardShadow);
        juce::Path local;
        ui::roundedPath(local, {static_cast<float>(margin), static_cast<float>(margin - drop), box.getWidth(), box.getHeight()},
                        16.0f);
        juce::DropShadow(c.shadow, radius, {0, drop}).drawForPath(sg, local);
        cardShadowMade = shadowFor;
    }
    // Images are drawn with the context's current opacity, so one left by earlier drawing would
    // fade the shadow.
    g.setOpacity(1.0f);
    g.drawImageAt(cardShadow, card.getX() + cardShadowAt.x, card.getY() + cardShadowAt.y);

    // The shadow had to come before this, as the clip would cut it off. The outline is in the
    // caller's coordinates, so it is applied before the origin moves; from there on everything is
    // relative to the card.
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(outline);
    g.setOrigin(card.getPosition());
    const auto local = juce::Rectangle<float>(0.0f, 0.0f, box.getWidth(), box.getHeight());
    g.setColour(c.app);
    g.fillRect(local);
    ui::paintBackdrop(g, local);

    float x = 42.0f;
    if (logo != nullptr && options.brandShowSymbol) {
        logo->drawWithin(g, {42.0f, 16.0f, 47.0f, 40.0f}, juce::RectanglePlacement::centred, 1.0f);
        x = 100.0f;
    }
    g.setColour(c.text);
    g.setFont(ui::proseFont(3, 19.0f));
    g.drawText(ui::text(ui::Text::brandName), juce::Rectangle<float>(x, options.brandShowDescriptor ? 16.0f : 23.0f, 132.0f, 26.0f),
               juce::Justification::centredLeft, true);
    if (options.brandShowDescriptor) {
        g.setFont(ui::proseFont(2, 9.0f).withExtraKerningFactor(0.18f));
        g.drawText(ui::text(ui::Text::brandDescriptor).toUpperCase(), juce::Rectangle<float>(x, 42.0f, 132.0f, 12.0f),
                   juce::Justification::centredLeft, true);
    }
    g.setColour(c.divider);
    g.fillRect(42.0f, 71.0f, box.getWidth() - 84.0f, 1.0f);

    // The square fills the height below the divider and stays centred on x 651: a card 600 high
    // gives 528, from 387 to 915. The clip cuts whatever passes the card's edge.
    const int p = card.getHeight() - 72;
    const juce::Rectangle<float> place(651.0f - static_cast<float>(p) / 2.0f, 72.0f, static_cast<float>(p),
                                       static_cast<float>(p));
    paintPicture(g, place, english);
}

void WideCardArt::paintPicture(juce::Graphics& g, juce::Rectangle<float> place, bool english) {
    const int p = juce::roundToInt(place.getWidth());
    if (!picture.isValid() || pictureEnglish != english) {
        picture = makePicture(english);
        pictureEnglish = english;
        shadow = {};
    }
    if (!shadow.isValid() || shadowSize != p / 2) {
        shadowSize = std::max(1, p / 2);
        // Blur and offset are in half-size pixels and double when stretched over the place: a
        // place of 528 gives a shadow of 264, where radius 9 acts as about 18.
        const juce::Image small = picture.rescaled(shadowSize, shadowSize, juce::Graphics::highResamplingQuality);
        shadow = juce::Image(juce::Image::ARGB, shadowSize, shadowSize, true);
        juce::Graphics sg(shadow);
        juce::Path mask;
        // The picture's own shape casts the shadow.
        juce::Image alphaOnly = small.convertedToFormat(juce::Image::SingleChannel);
        juce::DropShadow(juce::Colours::black, 9, {3, 7}).drawForImage(sg, alphaOnly);
    }
    // Only the shadow is dimmed. The value is baked into the layer, which is why the layer's key
    // holds the theme.
    const float opacity = appearance::darkTheme() ? 0.66f : 0.26f;
    // The layer replaces the two resampled draws wherever the context has a
    // device placement to give (a plain scale and shift within its limits).
    const ui::DevicePlacement placement = ui::devicePlacement(g, place, place);
    if (!placement.valid()) {
        g.setOpacity(opacity);
        g.drawImage(shadow, place);
        g.setOpacity(1.0f);
        g.drawImage(picture, place);
        return;
    }
    // The colour field carries the language here as 0 or 1, not a colour. The position is zeroed
    // because it is compared separately through layerPixels.
    const Made layerFor{placement.pixels.withPosition(0, 0), juce::Colour(static_cast<juce::uint32>(english)),
                        appearance::darkTheme(), placement.scale};
    if (!layer.isValid() || !(layerMade == layerFor) || layerPixels.getPosition() != placement.pixels.getPosition()) {
        layer = juce::Image(juce::Image::ARGB, placement.pixels.getWidth(), placement.pixels.getHeight(), true);
        juce::Graphics lg(layer);
        lg.setOpacity(opacity);
        lg.drawImage(shadow, placement.inside);
        lg.setOpacity(1.0f);
        lg.drawImage(picture, placement.inside);
        layerMade = layerFor;
        layerPixels = placement.pixels;
    }
    // The divider's colour was the last one set, and its alpha would otherwise carry over to the
    // layer.
    g.setOpacity(1.0f);
    ui::drawDeviceCopy(g, layer, placement);
}

}  // namespace torva::nexory

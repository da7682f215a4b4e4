#include "app/look/drawing.h"

#include <algorithm>

#include "app/look/fonts.h"
#include "app/look/icons.h"
#include "app/look/text_drawing.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {
namespace {

void outline(juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour colour) {
    g.setColour(colour);
    g.drawRoundedRectangle(r.getX() + 0.5f, r.getY() + 0.5f, std::max(r.getWidth() - 1.0f, 0.0f),
                           std::max(r.getHeight() - 1.0f, 0.0f), radius, 1.0f);
}

}  // namespace

void paintCard(juce::Graphics& g, juce::Rectangle<float> r, float radius, bool highlighted) {
    const auto& c = appearance::colours();
    g.setColour(c.block);
    g.fillRoundedRectangle(r, radius);
    outline(g, r, radius, highlighted ? c.accentLine : c.blockLine);
}

void paintFramedImage(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> r, float radius) {
    const auto& c = appearance::colours();
    {
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path clip;
        clip.addRoundedRectangle(r, radius);
        g.reduceClipRegion(clip);
        if (image.isValid()) {
            g.setOpacity(1.0f);
            g.drawImage(image, r, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        } else {
            g.setColour(c.placeholder);
            g.fillRect(r);
        }
    }
    outline(g, r, radius, c.blockLine);
}

void linkArrowPaint(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label, float size, bool muted) {
    const auto& c = appearance::colours();
    const juce::Colour ink = muted ? c.muted : c.text;
    drawFittedText(g, label, {r.getX(), r.getY(), std::max(r.getWidth() - 1.52f * size, 0.0f), r.getHeight()},
                   proseFont(2, size), ink, juce::Justification::centredLeft);
    const float side = 1.2f * size;
    drawIcon(g, icons::arrowRight, {r.getRight() - side, r.getCentreY() - side / 2.0f, side, side}, ink, false, 1.8f);
}

const juce::Image& grainTile() {
    static const juce::Image tile = [] {
        juce::Image image(juce::Image::ARGB, 200, 200, true, juce::SoftwareImageType());
        juce::Random random(7);
        juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                bits.setPixelColour(x, y, juce::Colours::white.withAlpha(static_cast<juce::uint8>(random.nextInt(16))));
        return image;
    }();
    return tile;
}

void paintBackdrop(juce::Graphics& g, juce::Rectangle<float> area) {
    const bool dark = appearance::darkTheme();
    const float w = area.getWidth();
    const float h = area.getHeight();
    if (dark) {
        g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(static_cast<juce::uint8>(12)), 0.7f * w,
                                               0.22f * h, juce::Colours::white.withAlpha(0.0f), 0.7f * w, 0.87f * h,
                                               true));
        g.fillRect(area);
    }
    g.setTiledImageFill(grainTile(), 0, 0, dark ? 0.23f : 0.038f);
    g.fillRect(area);
}

}  // namespace torva::nexory::ui

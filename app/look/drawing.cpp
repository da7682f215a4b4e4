#include "app/look/drawing.h"

#include <algorithm>
#include <vector>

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

namespace {

void drawBackdrop(juce::Graphics& g, juce::Rectangle<float> area, bool dark) {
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

// The backdrop of one size, scale and theme drawn once into a picture:
// a full-window gradient and grain on every paint cost a page switch a
// good part of its time. A few sizes are kept (the window, the theme
// chooser, the wide card), the oldest going first.
struct KeptBackdrop {
    int width = 0, height = 0;
    float scale = 1.0f;
    bool dark = false;
    juce::Colour app;
    juce::Image picture;
    std::uint32_t lastDrawn = 0;
};

// A size not drawn for this long is no longer on screen (a window resized,
// a card gone): its picture goes at the next backdrop drawn.
constexpr std::uint32_t backdropUnusedMs = 3000;

// Opaque, the window colour under the backdrop: an opaque picture is copied
// where a transparent one would be blended, pixel by pixel.
const juce::Image& backdropPicture(int width, int height, float scale, bool dark, juce::Colour app) {
    static std::vector<KeptBackdrop> kept;
    const std::uint32_t now = juce::Time::getMillisecondCounter();
    const auto same = [&](const KeptBackdrop& k) {
        return k.width == width && k.height == height && k.scale == scale && k.dark == dark && k.app == app;
    };
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const KeptBackdrop& k) { return !same(k) && now - k.lastDrawn >= backdropUnusedMs; }),
               kept.end());
    for (auto& k : kept)
        if (same(k)) {
            k.lastDrawn = now;
            return k.picture;
        }
    if (kept.size() == 4) kept.erase(kept.begin());
    KeptBackdrop made{width, height, scale, dark, app, {}, now};
    const int pixelsWide = std::max(1, juce::roundToInt(static_cast<float>(width) * scale));
    const int pixelsHigh = std::max(1, juce::roundToInt(static_cast<float>(height) * scale));
    made.picture = juce::Image(juce::Image::RGB, pixelsWide, pixelsHigh, false, juce::SoftwareImageType());
    {
        juce::Graphics g(made.picture);
        g.addTransform(juce::AffineTransform::scale(scale));
        g.fillAll(app);
        drawBackdrop(g, {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)}, dark);
    }
    kept.push_back(std::move(made));
    return kept.back().picture;
}

}  // namespace

void paintBackdrop(juce::Graphics& g, juce::Rectangle<float> area) {
    const bool dark = appearance::darkTheme();
    const int width = juce::roundToInt(area.getWidth()), height = juce::roundToInt(area.getHeight());
    if (width <= 0 || height <= 0) return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (area.getPosition() != juce::Point<float>() || scale <= 0.0f || scale > 8.0f || width * scale > 8192 ||
        height * scale > 8192) {
        drawBackdrop(g, area, dark);
        return;
    }
    const juce::Image& picture = backdropPicture(width, height, scale, dark, appearance::colours().app);
    juce::Graphics::ScopedSaveState saved(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(picture, juce::AffineTransform::scale(1.0f / scale).translated(area.getX(), area.getY()));
}

}  // namespace torva::nexory::ui

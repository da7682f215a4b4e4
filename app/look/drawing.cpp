#include "app/look/drawing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "app/look/fonts.h"
#include "app/look/icons.h"
#include "app/look/paint_ahead.h"
#include "app/look/palette_picture.h"
#include "app/look/row_bands.h"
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

// The backdrop's glow (dark only), under its grain.
void drawBackdropGlow(juce::Graphics& g, juce::Rectangle<float> area, bool dark) {
    const float w = area.getWidth();
    const float h = area.getHeight();
    if (dark) {
        g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(static_cast<juce::uint8>(12)), 0.7f * w,
                                               0.22f * h, juce::Colours::white.withAlpha(0.0f), 0.7f * w, 0.87f * h,
                                               true));
        g.fillRect(area);
    }
}

void drawBackdrop(juce::Graphics& g, juce::Rectangle<float> area, bool dark) {
    drawBackdropGlow(g, area, dark);
    g.setTiledImageFill(grainTile(), 0, 0, dark ? 0.23f : 0.038f);
    g.fillRect(area);
}

// The backdrop of one size, scale and theme drawn once into a picture:
// a full-window gradient and grain on every paint cost a page switch a
// good part of its time. A few sizes are kept (the window, the theme
// chooser, the wide card), the oldest going first.
// The backdrop as kept: one byte a pixel (its colours are few), or the
// picture itself when they are too many for that (a fractional scale
// resamples the grain).
struct BackdropForm {
    juce::Image picture;
    std::unique_ptr<PalettePicture> compact;
    // Beside the compact form, the picture made ahead, until its first
    // draw: a new window's first paint copies it rather than write every
    // row of it again. Let go once drawn.
    juce::Image madeAhead;
    bool isValid() const { return compact != nullptr || picture.isValid(); }
};

std::atomic<bool> keptCompact{true};  // a seam tests set

struct KeptBackdrop {
    int width = 0, height = 0;
    float scale = 1.0f;
    bool dark = false;
    juce::Colour app;
    BackdropForm form;
    std::uint32_t lastDrawn = 0;
};

// A size not drawn for this long is no longer on screen (a window resized,
// a card gone): its picture goes at the next backdrop drawn.
constexpr std::uint32_t backdropUnusedMs = 3000;

struct BackdropKey {
    int width = 0, height = 0;
    float scale = 1.0f;
    bool dark = false;
    juce::Colour app;
    bool operator==(const BackdropKey& o) const {
        return width == o.width && height == o.height && scale == o.scale && dark == o.dark && app == o.app;
    }
};

BackdropKey keyOf(const KeptBackdrop& k) { return {k.width, k.height, k.scale, k.dark, k.app}; }

// Opaque, the window colour under the backdrop: an opaque picture is copied
// where a transparent one would be blended, pixel by pixel. Any thread.
juce::Image emptyBackdrop(const BackdropKey& key) {
    const int pixelsWide = std::max(1, juce::roundToInt(static_cast<float>(key.width) * key.scale));
    const int pixelsHigh = std::max(1, juce::roundToInt(static_cast<float>(key.height) * key.scale));
    return juce::Image(juce::Image::RGB, pixelsWide, pixelsHigh, false, juce::SoftwareImageType());
}

// The backdrop drawn whole at its device pixels, or without its grain (the
// window colour under the glow alone). Any thread.
juce::Image drawnBackdrop(const BackdropKey& key, bool grain) {
    juce::Image picture = emptyBackdrop(key);
    juce::Graphics g(picture);
    g.addTransform(juce::AffineTransform::scale(key.scale));
    g.fillAll(key.app);
    const juce::Rectangle<float> area{0.0f, 0.0f, static_cast<float>(key.width), static_cast<float>(key.height)};
    if (grain)
        drawBackdrop(g, area, key.dark);
    else
        drawBackdropGlow(g, area, key.dark);
    return picture;
}

// The grain's tile as each device pixel of one period of it takes it: the
// tile's own pixels where a point is a device pixel. At other scales the
// renderer resamples it: none. Any thread.
juce::Image backdropGrainLayer(const BackdropKey& key) {
    return key.scale == 1.0f ? grainTile() : juce::Image();
}

// The form kept: runs of the glow's levels under the grain's tile, else one
// byte a pixel, else the picture. Any thread.
BackdropForm keptForm(const BackdropKey& key, juce::Image picture) {
    if (keptCompact.load(std::memory_order_relaxed)) {
        if (auto layered = PalettePicture::ofLayers(picture, drawnBackdrop(key, false), backdropGrainLayer(key)))
            return {{}, std::move(layered)};
        if (auto compact = PalettePicture::of(picture)) return {{}, std::move(compact)};
    }
    return {std::move(picture), nullptr};
}

// The device rows [top, bottom) of the picture, each pixel as drawing the
// whole at once makes it; false when `dropped` stopped it between bands.
bool drawBackdropRows(const BackdropKey& key, juce::Image& picture, int top, int bottom,
                      const std::atomic<bool>* dropped) {
    constexpr int band = 96;
    for (int y = top; y < bottom; y += band) {
        if (dropped != nullptr && dropped->load(std::memory_order_relaxed)) return false;
        juce::Image view = bandView(picture);
        juce::Graphics g(view);
        g.reduceClipRegion(juce::Rectangle<int>(0, y, picture.getWidth(), std::min(band, bottom - y)));
        g.addTransform(juce::AffineTransform::scale(key.scale));
        g.fillAll(key.app);
        drawBackdrop(g, {0.0f, 0.0f, static_cast<float>(key.width), static_cast<float>(key.height)}, key.dark);
    }
    return true;
}

// Made ahead in parts side by side (a first paint follows a resize closely)
// and told done by the last part to end.
struct BackdropParts {
    juce::Image picture;
    std::atomic<int> left{0};
    std::atomic<bool> whole{true};
};

// Backdrops being made ahead for a size the window is about to have; one
// not taken within backdropUnusedMs is dropped.
struct BackdropAhead {
    BackdropKey key;
    Ahead<BackdropForm> made;
    std::uint32_t asked = 0;
};

std::vector<KeptBackdrop>& keptBackdrops() {
    static std::vector<KeptBackdrop> kept;  // message thread only
    return kept;
}

std::vector<BackdropAhead>& backdropsAhead() {
    static std::vector<BackdropAhead> ahead;  // message thread only
    return ahead;
}

int takenCount = 0;  // a seam tests read
int askedCount = 0;  // a seam tests read

// The picture made ahead for the key, when it is done.
BackdropForm takeAhead(const BackdropKey& key) {
    auto& ahead = backdropsAhead();
    BackdropForm taken;
    for (auto& a : ahead)
        if (a.key == key && a.made->ready()) taken = std::exchange(a.made->value, {});
    if (taken.isValid()) ++takenCount;
    ahead.erase(std::remove_if(ahead.begin(), ahead.end(),
                               [&](const BackdropAhead& a) { return a.made->ready() && a.key == key; }),
                ahead.end());
    return taken;
}

// Made ahead for a size never painted (a card gone before its paint).
void dropUntaken(std::uint32_t now) {
    auto& ahead = backdropsAhead();
    ahead.erase(std::remove_if(ahead.begin(), ahead.end(),
                               [&](const BackdropAhead& a) { return a.made->ready() && now - a.asked >= backdropUnusedMs; }),
                ahead.end());
}

BackdropForm& backdropPicture(const BackdropKey& key) {
    auto& kept = keptBackdrops();
    const std::uint32_t now = juce::Time::getMillisecondCounter();
    dropUntaken(now);
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const KeptBackdrop& k) { return !(keyOf(k) == key) && now - k.lastDrawn >= backdropUnusedMs; }),
               kept.end());
    for (auto& k : kept)
        if (keyOf(k) == key) {
            k.lastDrawn = now;
            return k.form;
        }
    if (kept.size() == 4) kept.erase(kept.begin());
    KeptBackdrop made{key.width, key.height, key.scale, key.dark, key.app, takeAhead(key), now};
    if (!made.form.isValid()) made.form = keptForm(key, drawnBackdrop(key, true));
    kept.push_back(std::move(made));
    return kept.back().form;
}

bool drawnFromPicture(int width, int height, float scale) {
    return width > 0 && height > 0 && scale > 0.0f && scale <= 8.0f && width * scale <= 8192 && height * scale <= 8192;
}

}  // namespace

namespace {

// Whether the area's backdrop is drawn from a picture, at that scale.
bool fromPicture(juce::Rectangle<float> area, int width, int height, float scale) {
    return area.getPosition() == juce::Point<float>() && width > 0 && height > 0 &&
           drawnFromPicture(width, height, scale);
}

}  // namespace

void paintBackdrop(juce::Graphics& g, juce::Rectangle<float> area) {
    const bool dark = appearance::darkTheme();
    const int width = juce::roundToInt(area.getWidth()), height = juce::roundToInt(area.getHeight());
    if (width <= 0 || height <= 0) return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!fromPicture(area, width, height, scale)) {
        drawBackdrop(g, area, dark);
        return;
    }
    BackdropForm& form = backdropPicture({width, height, scale, dark, appearance::colours().app});
    if (form.compact != nullptr && !form.madeAhead.isValid()) {
        form.compact->draw(g, scale);
        return;
    }
    const juce::Image picture = form.compact != nullptr ? std::exchange(form.madeAhead, {}) : form.picture;
    juce::Graphics::ScopedSaveState saved(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(picture, juce::AffineTransform::scale(1.0f / scale).translated(area.getX(), area.getY()));
}

void paintWindowBackdrop(juce::Graphics& g, juce::Rectangle<float> area) {
    const int width = juce::roundToInt(area.getWidth()), height = juce::roundToInt(area.getHeight());
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The picture holds the window colour and is opaque: where its device
    // pixels cover the area exactly, nothing needs to go under it.
    const bool covers = fromPicture(area, width, height, scale) && area.getWidth() == static_cast<float>(width) &&
                        area.getHeight() == static_cast<float>(height) &&
                        std::round(static_cast<float>(width) * scale) == static_cast<float>(width) * scale &&
                        std::round(static_cast<float>(height) * scale) == static_cast<float>(height) * scale;
    if (!covers) {
        g.setColour(appearance::colours().app);
        g.fillRect(area);
    }
    paintBackdrop(g, area);
}

namespace {

void askForBackdrop(int width, int height, float scale) {
    const BackdropKey key{width, height, scale, appearance::darkTheme(), appearance::colours().app};
    for (const auto& k : keptBackdrops())
        if (keyOf(k) == key) return;
    auto& ahead = backdropsAhead();
    for (const auto& a : ahead)
        if (a.key == key) return;
    // A window resized several times in a row (the card's window become the
    // shell's, a resize by hand) needs only the last size: the ones still
    // being made stop.
    for (auto& a : ahead)
        if (!a.made->ready()) a.made->drop();
    ahead.erase(std::remove_if(ahead.begin(), ahead.end(), [](const BackdropAhead& a) { return !a.made->ready(); }),
                ahead.end());
    if (ahead.size() >= 2) ahead.erase(ahead.begin());
    // The tile made here first outlives the background threads at the end.
    grainTile();
    ++askedCount;
    BackdropAhead asked{key, std::make_shared<MadeAhead<BackdropForm>>(), juce::Time::getMillisecondCounter()};
    constexpr int partCount = 3;
    auto parts = std::make_shared<BackdropParts>();
    parts->picture = emptyBackdrop(key);
    parts->left = partCount;
    const int rows = parts->picture.getHeight();
    for (int part = 0; part < partCount; ++part) {
        const int top = rows * part / partCount, bottom = rows * (part + 1) / partCount;
        paintAhead([key, made = asked.made, parts, top, bottom] {
            if (!drawBackdropRows(key, parts->picture, top, bottom, &made->dropped)) parts->whole = false;
            if (parts->left.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                BackdropForm form;
                if (parts->whole && made->wanted()) {
                    form = keptForm(key, parts->picture);
                    if (form.compact != nullptr) form.madeAhead = parts->picture;
                }
                made->finish(std::move(form));
            }
        });
    }
    ahead.push_back(std::move(asked));
}

}  // namespace

void prepareBackdrop(int width, int height, float scale) {
    if (!drawnFromPicture(width, height, scale)) return;
    askForBackdrop(width, height, scale);
}

bool backdropReadyAhead(int width, int height, float scale) {
    const BackdropKey key{width, height, scale, appearance::darkTheme(), appearance::colours().app};
    for (const auto& a : backdropsAhead())
        if (a.key == key && a.made->ready()) return true;
    return false;
}

int backdropsTakenAhead() { return takenCount; }

int backdropsAskedAhead() { return askedCount; }

void forgetBackdrops() {
    keptBackdrops().clear();
    backdropsAhead().clear();
}

void keepBackdropsCompact(bool compact) { keptCompact.store(compact, std::memory_order_relaxed); }

std::size_t backdropBytesKept() {
    std::size_t bytes = 0;
    for (const auto& k : keptBackdrops()) {
        if (k.form.compact != nullptr) bytes += k.form.compact->bytesHeld();
        for (const auto* picture : {&k.form.picture, &k.form.madeAhead})
            if (picture->isValid()) {
                const juce::Image::BitmapData bits(*picture, juce::Image::BitmapData::readOnly);
                bytes += static_cast<std::size_t>(bits.lineStride) * static_cast<std::size_t>(bits.height);
            }
    }
    return bytes;
}

}  // namespace torva::nexory::ui

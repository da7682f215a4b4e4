/*
 * Draws a catalogue picture small in a box, and can make the same result on another thread before
 * the paint. A picture that passes suitsWideSlot is drawn from a copy at device pixels; any other
 * is first rendered into a frame. Paint and preparation must compute the same size, key, placement
 * and quality, because a frame made ahead is found again only by its key.
 */
#include "app/pages/pictures/small_visuals.h"

#include <algorithm>
#include <cmath>

#include "app/look/device_copy.h"
#include "app/look/generated_visual.h"
#include "app/look/paint_ahead.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/pictures/kept_drawing.h"

namespace torva::nexory::ui {
namespace {

constexpr auto wideQuality = juce::Graphics::mediumResamplingQuality;

// The framed visual's size for a box that wide at that scale: its look does
// not depend on its size, and the full 1170 × 633 one costs a paint its time.
juce::Point<int> framedSize(float boxWidth, float scale) {
    // Twice the box's device pixels, kept between 64 and visualWidth. A box 100 wide at scale 1.5
    // asks for 300, and 300 × 633 / 1170 gives a height of 162; a box 20 wide at scale 1 asks for
    // 40 and gets 64 × 35.
    const float pixels = boxWidth * scale * 2.0f;
    const int width = std::clamp(static_cast<int>(std::ceil(pixels)), 64, visualWidth);
    return {width, std::max(1, static_cast<int>(std::lround(static_cast<double>(width) * visualHeight / visualWidth)))};
}

// The size is part of the key, so another scale or box width asks for its own frame:
// "framed|a.png|300x162|cut".
juce::String framedKey(const juce::String& path, juce::Point<int> size, bool cut) {
    return "framed|" + path + "|" + juce::String(size.x) + "x" + juce::String(size.y) + (cut ? "|cut" : "");
}

// Where a wide picture lands in its box (as paintFramedVisual places it), in
// the pixels of a paint at that scale.
DevicePlacement widePlacement(const juce::Image& picture, juce::Rectangle<float> box, float pixelScale) {
    const juce::RectanglePlacement fill(juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
    return devicePlacement(pixelScale, fill.appliedTo(picture.getBounds().toFloat(), box), box);
}

}  // namespace

void paintSmallVisual(juce::Graphics& g, CatalogueImages* images, const juce::String& path, juce::Rectangle<float> box,
                      float corner, bool cut, bool moving) {
    // A null loader or an empty path leaves the image invalid, which leads to the placeholder
    // below; past that test images is known not to be null.
    const juce::Image picture = images != nullptr && path.isNotEmpty() ? images->request(path) : juce::Image();
    if (!picture.isValid()) {
        paintFramedVisual(g, {}, box, corner);
        return;
    }
    if (suitsWideSlot(picture)) {
        // A null keeper leaves drawKept no loader to keep a copy in while the box moves.
        CatalogueImages* const keeper = moving ? nullptr : images;
        paintFramedVisual(g, picture, box, corner, [&](juce::Graphics& target, juce::Rectangle<float> placed) {
            drawKept(target, keeper, path, picture, picture, "framed", placed, box, wideQuality);
        });
        return;
    }
    const juce::Point<int> size = framedSize(box.getWidth(), g.getInternalContext().getPhysicalPixelScaleFactor());
    // The frame is rendered during the paint only when none was made ahead for this key and this
    // picture.
    paintFramedVisual(g, images->derived(path, picture, size.x, size.y, cut, [&] {
        const juce::Image ahead = picturesAhead().take(framedKey(path, size, cut), picture);
        return ahead.isValid() ? ahead : renderVisual(picture, size.x, size.y, true);
    }), box, corner);
}

void prepareSmallVisual(const std::shared_ptr<CatalogueImages>& images, const juce::String& path,
                        juce::Rectangle<float> box, bool cut, float pixelScale) {
    if (images == nullptr || path.isEmpty()) return;
    const juce::Point<int> size = framedSize(box.getWidth(), pixelScale);
    const juce::String key = framedKey(path, size, cut);
    // A key already asked for is not queued a second time.
    if (picturesAhead().asked(key)) return;
    // A page built again finds the visual or copy kept where its last paint put it.
    const juce::Image held = images->held(path);
    // The empty function gives derived nothing to render with, so this only looks for a frame that
    // exists.
    if (held.isValid() &&
        (suitsWideSlot(held)
             ? images->keptCopy(path, held, "framed", widePlacement(held, box, pixelScale), wideQuality).isValid()
             : images->derived(path, held, size.x, size.y, cut, {}).isValid()))
        return;
    // A queued job must not keep the loader alive; when the loader has gone, the job returns
    // nothing.
    std::weak_ptr<CatalogueImages> weak = images;
    picturesAhead().ask(key, [weak, path, held, size, key, box, pixelScale](const std::atomic<bool>& dropped)
                                 -> PicturesAhead::Made {
        const auto loader = weak.lock();
        if (loader == nullptr) return {};
        const juce::Image picture = held.isValid() ? held : loader->awaitAhead(path, 2000);
        // Tested after the wait, which can be long, and before the costly drawing, so a dropped
        // job ends here.
        if (!picture.isValid() || dropped) return {};
        // The picture may have arrived only in this job, so its shape is tested again. A wide copy
        // is returned under its own device key, not under the key that was asked.
        if (suitsWideSlot(picture)) {
            const DevicePlacement placement = widePlacement(picture, box, pixelScale);
            return {picture, deviceCopyAheadKey(path, "framed", placement, wideQuality),
                    makeDeviceCopy(picture, placement, wideQuality)};
        }
        return {picture, key, renderVisual(picture, size.x, size.y, true)};
    });
}

}  // namespace torva::nexory::ui

/*
 * Paints a picture from the loader's copy made for its exact device placement, or scales it during
 * the paint when no such copy comes back.
 */
#include "app/pages/pictures/kept_drawing.h"

#include "app/look/device_copy.h"
#include "app/pages/pictures/catalogue_images.h"

namespace torva::nexory::ui {

void drawKept(juce::Graphics& g, CatalogueImages* images, const juce::String& path, const juce::Image& source,
              const juce::Image& drawn, const juce::String& form, juce::Rectangle<float> placed,
              juce::Rectangle<float> within, juce::Graphics::ResamplingQuality quality) {
    if (!drawn.isValid()) return;
    if (images != nullptr && path.isNotEmpty()) {
        // One placement both requests the copy and draws it, so its pixels land where they were
        // made for.
        const DevicePlacement placement = devicePlacement(g, placed, within);
        const juce::Image copy = images->deviceCopy(path, source, drawn, form, placement, quality);
        if (copy.isValid()) {
            drawDeviceCopy(g, copy, placement);
            return;
        }
    }
    // Puts the caller's resampling quality back after this draw.
    juce::Graphics::ScopedSaveState saved(g);
    g.setImageResamplingQuality(quality);
    g.drawImage(drawn, placed, juce::RectanglePlacement::stretchToFit);
}

}  // namespace torva::nexory::ui

#pragma once
// Covers drawn from copies kept at the device pixels they land on (see
// app/look/device_copy.h), so that a page paints them as plain blits.
#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

class CatalogueImages;

// `drawn` (the path's picture `source`, or one made from it that `form`
// names) stretched over `placed` and cut to `within`, at that quality: from
// the loader's device copy, or scaled as it stands when none can be kept (no
// loader, a picture the loader no longer holds, a moving box).
void drawKept(juce::Graphics& g, CatalogueImages* images, const juce::String& path, const juce::Image& source,
              const juce::Image& drawn, const juce::String& form, juce::Rectangle<float> placed,
              juce::Rectangle<float> within, juce::Graphics::ResamplingQuality quality);

}  // namespace torva::nexory::ui

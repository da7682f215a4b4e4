#pragma once
// The one look of a product's cover: a cut-corner box tinted by the picture,
// the picture stretched over it when it is banner-shaped and the product has
// no tint of its own, else floating inside it with a soft shadow. It never
// waits: a picture not loaded yet leaves the placeholder colour and is asked
// of the picture loader.
#include <juce_graphics/juce_graphics.h>

#include "app/store/session.h"

namespace torva::nexory::ui {

// `compact` for small boxes (smaller corners, no zoom); `zoomed` grows the
// floating picture by 1.35 % a side (hovered cards); `tall` for the product
// header (a larger cut, portrait pictures centred).
void paintCover(juce::Graphics& g, const Session& session, const ProductState& product, juce::Rectangle<float> box,
                bool compact, bool zoomed, bool tall);

// The corner cut of a cover box of that width.
float coverCut(float width, bool compact, bool tall);

}  // namespace torva::nexory::ui

#pragma once
// The one look of a product's cover: a cut-corner box tinted by the picture,
// the picture stretched over it when it is banner-shaped and the product has
// no tint of its own, else floating inside it with a soft shadow. It never
// waits: a picture not loaded yet leaves the placeholder colour and is asked
// of the picture loader.
#include <memory>

#include <juce_graphics/juce_graphics.h>

#include "app/migration/product_cover.h"
#include "app/store/catalogue/session.h"

namespace torva::nexory::ui {

// `compact` for small boxes (smaller corners, no zoom); `zoomed` grows the
// floating picture by 1.35 % a side (hovered cards); `tall` for the product
// header (a larger cut, portrait pictures centred); `moving` for a box
// that changes from frame to frame (drawn scaled, no copy kept).
void paintCover(juce::Graphics& g, const Session& session, const ProductState& product, juce::Rectangle<float> box,
                bool compact, bool zoomed, bool tall, bool moving = false);

// Before a first paint at that scale: the copy `paintCover` would make of
// the product's picture for that box, made on a painter thread once the
// picture is decoded (paint_ahead.h); that paint takes it.
void prepareCover(const Session& session, const ProductState& product, juce::Rectangle<float> box, bool compact,
                  bool zoomed, bool tall, float scale);

// A seam only tests use: whether a floating picture's shadow is left out
// under its kept copy's opaque face (on).
void setCoverShadowLeftOutUnderCopy(bool on);

// The corner cut of a cover box of that width.
float coverCut(float width, bool compact, bool tall);

// The migration screens' covers from the catalogue's picture loader: the
// picture of a path, or its generated visual (memoised by the loader) when
// its shape does not suit a wide slot; nothing once the loader is gone.
CoverPictures framedCovers(std::weak_ptr<CatalogueImages> images);

}  // namespace torva::nexory::ui

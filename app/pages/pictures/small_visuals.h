#pragma once
// Pictures shown small in a box (the home page's side column, the bell's
// rows): a picture of a wide slot's shape as it is, from its copy kept at
// the device pixels it lands on; any other framed for a wide slot
// (generated_visual.h) at twice the box's pixels. The picture loader keeps
// both beside the picture, so a paint neither renders a frame nor reads the
// full picture, whose pixels may have gone back to disk.
#include <memory>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

class CatalogueImages;

// The path's picture in `box`, cut to its corners; the placeholder when the
// loader holds none. A `moving` box (a row that slides) is drawn as it
// stands: it would make a copy per frame.
void paintSmallVisual(juce::Graphics& g, CatalogueImages* images, const juce::String& path, juce::Rectangle<float> box,
                      float corner, bool cut = false, bool moving = false);

// What that paint draws, made on the painter threads for a paint at
// `pixelScale` to come (paint_ahead.h); nothing when it is kept already.
void prepareSmallVisual(const std::shared_ptr<CatalogueImages>& images, const juce::String& path,
                        juce::Rectangle<float> box, bool cut, float pixelScale);

}  // namespace torva::nexory::ui

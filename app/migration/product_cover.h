#pragma once
// The product cover of the migration rows and the restore cards: the
// catalogue picture of the current product a row names, framed into its
// box, with a faint white outline.
#include <functional>

#include <juce_graphics/juce_graphics.h>

#include "app/store/catalogue/session.h"

namespace torva::nexory::ui {

// The framed picture of a catalogue picture path from the catalogue's
// picture loader, or an invalid image while it is not loaded.
using CoverPictures = std::function<juce::Image(const juce::String& coverPath)>;

// The "coverPath" of the catalogue product the name finds by id, else of the
// first product whose id or alternative id equals it ignoring case; empty
// when none does.
juce::String coverPathFor(const Session& session, const juce::String& name);

// 84 × 46 boxes with corners of 4: the picture, or the placeholder.
void productCover(juce::Graphics& g, const Session& session, const CoverPictures& pictures, const juce::String& name,
                  juce::Rectangle<float> box);

}  // namespace torva::nexory::ui

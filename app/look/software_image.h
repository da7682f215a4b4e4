#pragma once
// Memory images for work off the message thread: no graphics context of the
// platform is shared with it.
#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

// A software (memory) copy of an image, in its own pixel format; a null
// image stays null.
juce::Image softwareCopy(const juce::Image& image);

}  // namespace torva::nexory::ui

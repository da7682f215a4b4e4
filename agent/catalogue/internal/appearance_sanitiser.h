#pragma once
// The store's appearance document (design tokens and page layout), rebuilt
// whole or refused whole.
#include <juce_core/juce_core.h>

#include "common/appearance/appearance_values.h"

namespace torva::nexory {

// The sanitised appearance, or void when any part of it is refused.
juce::var parseAppearance(const juce::var& source);

}  // namespace torva::nexory

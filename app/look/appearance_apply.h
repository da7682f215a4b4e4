#pragma once
// Puts a checked appearance document into force: every colour, metric and
// option token, the texts and the page layout. Never fails: whatever is
// missing or unusable takes its built-in default, so an empty value brings
// back the built-in appearance. Message thread only.
#include <juce_core/juce_core.h>

namespace torva::nexory::appearance {

void apply(const juce::var& document);

}  // namespace torva::nexory::appearance

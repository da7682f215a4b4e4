#pragma once
// The end-of-promotion label of a product.
#include <juce_core/juce_core.h>

namespace torva::nexory::ui {

// "Last day" on the promotion's last day, else "until {date}" after a label
// or "Until {date}" alone; a label comes first, joined by " · ".
juce::String productDateLabel(bool lastDay, const juce::String& label, const juce::Time& endLocalTime);

}  // namespace torva::nexory::ui

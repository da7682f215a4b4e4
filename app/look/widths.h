#pragma once
// The widths of buttons, labels and chips for their labels, following the
// text zoom.
#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

// SemiBold at size / 1.15, rounded up, + 40, + 26 with an icon.
int buttonWidth(const juce::String& label, bool withIcon, float size);
// Bold at 16.6 / 1.15, rounded up, + 68.
float largeButtonWidth(const juce::String& label);
// Medium at 14.3 / 1.15, rounded up, + 28.
int labelWidth(const juce::String& label);
// SemiBold at size / 1.4, truncated, + 40 from size 15 (30 below), + size + 12
// for a mark before the label.
int chipWidth(const juce::String& label, bool withMark, float size);

}  // namespace torva::nexory::ui

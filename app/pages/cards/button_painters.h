#pragma once
// The looks of the buttons under cards, in catalogue rows and on the
// product header, the beta panel and the home page; the small download
// button of the bell's update rows; the stage tag; and the width an action
// button asks for.
#include <juce_graphics/juce_graphics.h>

#include "app/pages/cards/tag_style.h"

namespace torva::nexory::ui {

// The card button: a dark (or light) chip that turns yellow on hover, the
// label with its icon when they fit; `percent` ≥ 0 draws the progress bar
// along its bottom.
void paintCardButton(juce::Graphics& g, juce::Rectangle<float> bounds, bool soft, const juce::String& text,
                     const char* icon, bool hover, bool down, int percent);

// The card button's label size for its height, and the width a label
// needs there without its icon (both side margins included).
float cardButtonLabelSize(float height, bool soft);
int cardButtonTextWidth(const juce::String& text, float height, bool soft);

// The action button of a style: 0 primary (accent), 1 soft accent, any other
// plain; `progress` ≥ 0 draws it plain with the progress bar.
void paintActionButton(juce::Graphics& g, juce::Rectangle<float> bounds, int style, const juce::String& text,
                       const char* icon, bool hover, bool down, float labelSize, float cut, int progress,
                       bool enabled);

// A button whose product waits in the queue: "Queued".
void paintQueuedButton(juce::Graphics& g, juce::Rectangle<float> bounds, bool hover, bool down, float labelSize);

// The bell's small download button.
void paintIconButton(juce::Graphics& g, juce::Rectangle<float> bounds, bool hover, bool down);

// The yellow stage tag, right edge at `right`, top at `top`; upper-cased.
// Without graphics it only measures. Returns its width.
float paintTag(juce::Graphics* g, const juce::String& text, float right, float top, const TagStyle& style);

// The label's width (Bold or SemiBold at the size) with the button's side
// margins and the icon's room, rounded up.
int actionButtonWidth(const juce::String& label, const char* icon, float labelSize, bool bold);

}  // namespace torva::nexory::ui

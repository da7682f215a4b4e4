#pragma once
// Laid-out paragraphs cached by content and width, so that arranging and
// painting the same help texts again reuses one layout. Multi-line layouts
// are narrowed to balance their lines or to lengthen a short last line.
#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui::help {

// The cached layout of the text at the width; valid until the cache is next
// emptied (it holds at most 401 layouts and empties when past 400).
const juce::TextLayout& laidOut(const juce::AttributedString& text, float width, float lineSpacing, bool balance);

// The cache's key of a text at a width (what tells two layouts apart).
juce::String layoutKey(const juce::AttributedString& text, float width, float lineSpacing, bool balance);

// A seam only tests use: the cache's size.
std::size_t cachedLayouts();

}  // namespace torva::nexory::ui::help

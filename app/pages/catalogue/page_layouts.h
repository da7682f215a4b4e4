#pragma once
// The block lists of the page layout in force, by page id, and whether a
// list names a block type anywhere (inside columns too).
#include <vector>

#include "app/look/page_layout.h"

namespace torva::nexory::ui {

// The page's blocks; an empty list (the same one every time) for a page id
// the layout does not name.
const std::vector<layout::Block>& pageLayout(const juce::String& pageId);

bool layoutContains(const std::vector<layout::Block>& blocks, const juce::String& type);

}  // namespace torva::nexory::ui

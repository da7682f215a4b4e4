/*
 * Finds a page's blocks by id without copying them, and searches block lists depth first, stopping
 * at the first match; empty left and right columns end the recursion with false.
 */
#include "app/pages/catalogue/page_layouts.h"

namespace torva::nexory::ui {

const std::vector<layout::Block>& pageLayout(const juce::String& pageId) {
    static const std::vector<layout::Block> none;
    const auto& pages = appearance::layout().pages;
    const auto found = pages.find(pageId);
    return found != pages.end() ? found->second : none;
}

bool layoutContains(const std::vector<layout::Block>& blocks, const juce::String& type) {
    for (const auto& block : blocks)
        if (block.type == type || layoutContains(block.left, type) || layoutContains(block.right, type))
            return true;
    return false;
}

}  // namespace torva::nexory::ui

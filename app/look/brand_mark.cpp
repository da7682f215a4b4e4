/*
 * Joins two uprights and a crossbar into a single path, so the overlapping parts are filled once
 * and a translucent ink stays even.
 */
#include "app/look/brand_mark.h"

namespace torva::nexory::ui {

std::unique_ptr<juce::Drawable> brandMark(juce::Colour ink) {
    juce::Path mark;
    mark.addRoundedRectangle(0.0f, 0.0f, 190.0f, 543.0f, 40.0f);
    mark.addRoundedRectangle(488.0f, 0.0f, 190.0f, 543.0f, 40.0f);
    mark.addRoundedRectangle(0.0f, 196.0f, 678.0f, 150.0f, 40.0f);
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath(mark);
    drawable->setFill(ink);
    return drawable;
}

}  // namespace torva::nexory::ui

/*
 * The first enter event makes the window. An exit only posts a check, which drops the window if
 * the pointer is outside by then, and which does nothing once the destructor has nulled the shared
 * pointer.
 */
#include "app/look/hover_tooltips.h"

namespace torva::nexory::ui {

HoverTooltips::HoverTooltips(juce::Component& owner_, Make make_) : owner(owner_), make(std::move(make_)) {
    owner.addMouseListener(this, true);
}

HoverTooltips::~HoverTooltips() {
    owner.removeMouseListener(this);
    *self = nullptr;
}

void HoverTooltips::mouseEnter(const juce::MouseEvent&) {
    if (live == nullptr) live = make();
}

void HoverTooltips::mouseExit(const juce::MouseEvent&) {
    juce::MessageManager::callAsync([weak = std::weak_ptr<HoverTooltips*>(self)] {
        auto held = weak.lock();
        if (held == nullptr || *held == nullptr) return;
        auto& tips = **held;
        if (!tips.owner.isMouseOver(true)) tips.live.reset();
    });
}

}  // namespace torva::nexory::ui

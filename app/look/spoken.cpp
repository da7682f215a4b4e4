/*
 * Texts are held as functions and called when a screen reader asks, so a changed text needs no new
 * handler. SpokenLayer fills its pool from the front in each layout pass, adds an item only when
 * all are in use, and hides the ones left over.
 */
#include "app/look/spoken.h"

#include "app/look/clickable.h"

namespace torva::nexory::ui {

// The value interface exists only when a value function is given.
SpokenHandler::SpokenHandler(juce::Component& owner, juce::AccessibilityRole itsRole, TextFunction titleText,
                             TextFunction value, TextFunction helpText)
    : juce::AccessibilityHandler(owner, itsRole, {},
                                 value ? Interfaces{std::make_unique<SpokenValue>(std::move(value))} : Interfaces{}),
      title(std::move(titleText)), help(std::move(helpText)), group(itsRole == juce::AccessibilityRole::group) {}

juce::String SpokenHandler::getTitle() const { return title ? title() : getComponent().getTitle(); }

juce::String SpokenHandler::getHelp() const { return help ? help() : juce::String(); }

// The title is asked for again at each query, so an item whose text turns empty is skipped from
// then on.
juce::AccessibleState SpokenHandler::getCurrentState() const {
    auto state = juce::AccessibilityHandler::getCurrentState();
    if (!group && getTitle().isEmpty())
        state = state.withIgnored();
    return state;
}

Spoken::Spoken(juce::AccessibilityRole r, TextFunction t, TextFunction v, TextFunction h)
    : role(r), title(std::move(t)), value(std::move(v)), help(std::move(h)) {
    setInterceptsMouseClicks(false, false);
}

std::unique_ptr<juce::AccessibilityHandler> Spoken::createAccessibilityHandler() {
    return std::make_unique<SpokenHandler>(*this, role, title, value, help);
}

void SpokenLayer::place(const juce::String& text, juce::Rectangle<float> box) {
    if (text.isEmpty())
        return;
    if (used == items.size()) {
        auto item = std::make_unique<Item>();
        // The title function keeps this address; it holds because `items` stores pointers, so
        // growing the vector does not move an Item.
        Item* raw = item.get();
        item->spoken = std::make_unique<Spoken>(juce::AccessibilityRole::staticText, [raw] { return raw->text; });
        owner.addChildComponent(*item->spoken);
        items.push_back(std::move(item));
    }
    Item& item = *items[used++];
    item.text = text;
    item.spoken->setBounds(box.toNearestInt());
    item.spoken->setVisible(true);
}

// After a pass of five texts, one of three hides items 3 and 4 and keeps them for reuse.
void SpokenLayer::hideRest() {
    for (std::size_t i = used; i < items.size(); ++i)
        items[i]->spoken->setVisible(false);
}

}  // namespace torva::nexory::ui

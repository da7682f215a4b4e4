#pragma once
// The standard kinds of Clickable and their paint recipes: action buttons,
// chips, links, back links, the copy area and the quiet text link; and two
// painters other parts use (a card's more-actions button, a search field).
#include <memory>

#include "app/look/clickable.h"

namespace torva::nexory::ui {

struct OpenMenu;

// Icon: SVG path text in a 24-unit box, or null.
std::unique_ptr<Clickable> action(const juce::String& label, Style style, std::function<void()> onClick,
                                  const char* icon, float size);
// `selected` may be empty (a plain chip); it also decides the accent fill.
std::unique_ptr<Clickable> chip(const juce::String& label, std::function<bool()> selected,
                                std::function<void()> onClick, float size, bool soft);
std::unique_ptr<Clickable> link(const juce::String& label, std::function<void()> onClick, float size,
                                juce::Colour colour);
std::unique_ptr<Clickable> backLink(const juce::String& label, std::function<void()> onClick);
// Copies the text the function returns at the moment of the click and tells
// the notice callback (when set) that it was copied.
std::unique_ptr<Clickable> copyArea(std::function<void(const juce::String&)> notice,
                                    std::function<juce::String()> textToCopy);

// The more-actions button of a product card: accent fill while its menu is
// open, a faint fill on hover, and three dots shown as `reveal` says.
Painter moreButtonPaint(std::shared_ptr<const OpenMenu> menus, const juce::String& productId,
                        juce::Component::SafePointer<juce::Component> button, std::function<bool()> reveal);

// The frame of a search text editor, painted by its parent at its bounds.
void searchFieldPaint(juce::Graphics& g, juce::Rectangle<float> editorBounds);

namespace help {
// A muted text link in the Regular face, underlined.
std::unique_ptr<Clickable> quietLink(const juce::String& label, std::function<void()> onClick, float size);
}  // namespace help

}  // namespace torva::nexory::ui

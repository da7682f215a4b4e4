#pragma once
// Screen-reader texts for what is painted rather than held by components:
// invisible components of a given role whose texts are read when asked, and
// a pool of them placed over the painted texts of one layout pass.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace torva::nexory::ui {

using TextFunction = std::function<juce::String()>;

class SpokenHandler : public juce::AccessibilityHandler {
public:
    SpokenHandler(juce::Component& owner, juce::AccessibilityRole role, TextFunction title, TextFunction value,
                  TextFunction help);
    juce::String getTitle() const override;
    juce::String getHelp() const override;
    // Untitled items are skipped by screen readers, groups excepted.
    juce::AccessibleState getCurrentState() const override;

private:
    TextFunction title;
    TextFunction help;
    bool group;
};

class Spoken : public juce::Component {
public:
    Spoken(juce::AccessibilityRole role, TextFunction title, TextFunction value = {}, TextFunction help = {});
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::AccessibilityRole role;
    TextFunction title, value, help;
};

// The pool a painting component owns: set `used` to 0 (reset) before a
// layout pass, place each painted text, then hide the rest.
class SpokenLayer {
public:
    explicit SpokenLayer(juce::Component& ownerComponent) : owner(ownerComponent) {}

    void reset() { used = 0; }
    // Ignored for an empty text; the box is rounded to whole pixels.
    void place(const juce::String& text, juce::Rectangle<float> box);
    void hideRest();

    std::size_t size() const { return items.size(); }
    std::size_t inUse() const { return used; }
    Spoken& item(std::size_t i) { return *items[i]->spoken; }

private:
    struct Item {
        juce::String text;
        std::unique_ptr<Spoken> spoken;
    };
    juce::Component& owner;
    std::vector<std::unique_ptr<Item>> items;
    std::size_t used = 0;
};

}  // namespace torva::nexory::ui

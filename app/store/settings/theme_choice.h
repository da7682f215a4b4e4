#pragma once
// The first-start choice of appearance: two picture cards, light and dark,
// over the console's backdrop. The panel makes it, lays it over the
// console, and destroys it once a card was chosen.
#include <array>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/clickable.h"

namespace torva::nexory::ui {

class ThemeChoice : public juce::Component {
public:
    // onChoose(true) for dark; hintText may be empty.
    ThemeChoice(std::function<void(bool dark)> onChoose, std::function<juce::String()> hintText);

    // The previews of the current language: the console in each palette.
    void loadPreviews();
    // The cards' names, titles and texts again, in the current language.
    void relabel();
    juce::String hint() const;

    Clickable& card(int index) { return *cards[static_cast<std::size_t>(index)]; }
    const juce::Image& preview(int index) const { return previews[static_cast<std::size_t>(index)]; }

    void resized() override;
    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void paintCard(juce::Graphics& g, juce::Rectangle<float> bounds, int index, bool highlighted) const;

    std::function<void(bool)> choose;
    std::function<juce::String()> hintText;
    std::array<std::unique_ptr<Clickable>, 2> cards;
    std::array<juce::Image, 2> previews;
};

// The card bounds for a chooser of w × h: empty below 200 on either side.
std::array<juce::Rectangle<int>, 2> themeCardBounds(int w, int h);

}  // namespace torva::nexory::ui

#pragma once
// The band that says the catalogue could not be read. It lies over the
// page's top margin rather than pushing the page down, so that nothing moves
// under the pointer when it comes or goes, and it takes the clicks made on it.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

class ReadNotice : public juce::Component {
public:
    ReadNotice();
    // Height of the band: it fits in the page's top margin.
    static constexpr int height = 26;
    // Shown with the text over (x, top, width), hidden when the text is empty.
    void place(const juce::String& text, int x, int top, int width);
    const juce::String& shownText() const { return text; }

    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::String text;
};

}  // namespace torva::nexory::ui

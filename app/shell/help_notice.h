#pragma once
// The strip over the bottom of the support pages that says a web page or
// the system settings did not open, with the address to copy.
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/clickable.h"
#include "app/support/help_state.h"

namespace torva::nexory::ui {

class HelpNotice : public juce::Component {
public:
    explicit HelpNotice(HelpState& help);

    // Shows the strip (when `show` and the help state has something to tell)
    // above `height`, centred in `width` over the page's content column.
    void place(bool show, int width, int height);

    const juce::String& message() const { return shownText; }
    Clickable& closeButton() { return *close; }
    Clickable& copyButton() { return *copy; }

    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    HelpState& help;
    juce::String shownText;
    std::unique_ptr<Clickable> close, copy;
    int copyWidth = 0;
    float textWidth = 0.0f, textHeight = 0.0f;
};

}  // namespace torva::nexory::ui

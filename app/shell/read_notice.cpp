/*
 * Shows and hides the band over the page and reads its message out. place() is the single entry:
 * it stores the text, which paint() draws and the accessibility handler returns.
 */
#include "app/shell/read_notice.h"

#include "app/look/announce.h"
#include "app/look/fonts.h"
#include "app/look/spoken.h"
#include "app/look/text_drawing.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {

ReadNotice::ReadNotice() {
    // The band takes clicks itself; the second argument keeps children from getting them.
    setInterceptsMouseClicks(true, false);
    setComponentID("nexory-read-notice");
}

void ReadNotice::place(const juce::String& message, int x, int top, int width) {
    const bool wasHidden = !isVisible();
    const bool changed = message != text;
    text = message;
    // The empty text is already stored, so the same message counts as new when it returns and is
    // announced again.
    if (text.isEmpty()) {
        setVisible(false);
        return;
    }
    setBounds(x, top, std::max(0, width), height);
    setVisible(true);
    toFront(false);
    if (changed) repaint();
    // Placing the same text again, as on a resize, moves the band without repeating the
    // announcement.
    if (wasHidden || changed) announce(text);
}

void ReadNotice::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const auto b = getLocalBounds().toFloat();
    const float corner = appearance::metrics().cornerControl;
    // Opaque over the page that may scroll under it.
    g.setColour(c.app);
    g.fillRoundedRectangle(b, corner);
    g.setColour(c.errorSoft);
    g.fillRoundedRectangle(b, corner);
    drawText(g, text, b.reduced(16.0f, 0.0f), proseFont(2, 10.0f), c.errorText, juce::Justification::centredLeft);
}

std::unique_ptr<juce::AccessibilityHandler> ReadNotice::createAccessibilityHandler() {
    // The text getter checks this pointer, so it yields an empty string once the band is gone.
    juce::Component::SafePointer<ReadNotice> self(this);
    return std::make_unique<SpokenHandler>(*this, juce::AccessibilityRole::staticText,
                                           [self] { return self != nullptr ? self->text : juce::String(); },
                                           TextFunction{}, TextFunction{});
}

}  // namespace torva::nexory::ui

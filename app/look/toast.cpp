/*
 * Shows a message over its parent, announces it and schedules its own hiding. Each show() raises a
 * counter, and the delayed callback hides the toast only if the counter has not moved since.
 */
#include "app/look/toast.h"

#include <algorithm>

#include "app/look/announce.h"
#include "app/look/fonts.h"
#include "app/look/text_drawing.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {
namespace {

class ToastHandler : public juce::AccessibilityHandler {
public:
    explicit ToastHandler(Toast& toast)
        : juce::AccessibilityHandler(toast, juce::AccessibilityRole::staticText), owner(toast) {}
    juce::String getTitle() const override { return owner.message(); }

private:
    Toast& owner;
};

}  // namespace

Toast::Toast() {
    // Clicks go through to whatever lies beneath.
    setInterceptsMouseClicks(false, false);
    setVisible(false);
}

int Toast::show(const juce::String& message, int milliseconds, float textSize) {
    text = message;
    size = textSize;
    if (auto* parent = getParentComponent()) {
        // 44 covers the 16 px that paint() leaves on each side plus 12 spare. A text of 300 in a
        // parent 1000 wide gives a width of 344 at x 328.
        const int measured = static_cast<int>(textWidth(proseFont(2, size), text)) + 44;
        const int w = std::min(measured, parent->getWidth() - 80);
        setBounds((parent->getWidth() - w) / 2, parent->getHeight() - 70, w, 44);
    }
    setVisible(true);
    toFront(false);
    repaint();
    announce(text);
    const int generationNow = ++shown;
    // The toast may be deleted before the delay ends; the pointer then reads null and the callback
    // does nothing.
    juce::Component::SafePointer<Toast> self(this);
    juce::Timer::callAfterDelay(milliseconds, [self, generationNow] {
        if (self != nullptr)
            self->hideIfCurrent(generationNow);
    });
    return generationNow;
}

void Toast::hideIfCurrent(int generationAtShow) {
    // If message 2 arrives during message 1's time, the counter is 2 and the first callback leaves
    // the toast up.
    if (shown == generationAtShow)
        setVisible(false);
}

void Toast::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    g.setColour(c.text2);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), appearance::metrics().cornerImage);
    drawText(g, text, {16.0f, 0.0f, std::max(static_cast<float>(getWidth()) - 32.0f, 0.0f), static_cast<float>(getHeight())},
             proseFont(2, size), c.app, juce::Justification::centred);
}

std::unique_ptr<juce::AccessibilityHandler> Toast::createAccessibilityHandler() {
    return std::make_unique<ToastHandler>(*this);
}

}  // namespace torva::nexory::ui

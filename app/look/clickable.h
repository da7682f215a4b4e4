#pragma once
// The one button-like control of the pages: painted by a function handed to
// it, its action run from a copy (so it may delete its own control), a focus
// mark of its own, and screen-reader texts from optional callbacks.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "app/look/settling_flash.h"

namespace torva::nexory::ui {

enum class Style { primary = 0, secondary = 1 };

using Painter = std::function<void(juce::Graphics&, juce::Rectangle<float>, bool highlighted, bool down)>;

// (The framework's Button is already a settable tooltip client.)
class Clickable : public SettlingFlash<juce::Button> {
public:
    Clickable(const juce::String& name, Painter painter, std::function<void()> action);

    // Keyboard focus is an underline bar, shown only when it came from Tab.
    bool underlineFocus = false;
    // True while the control is drawn filled with the accent colour.
    std::function<bool()> accentFill;
    std::function<void(const juce::MouseEvent&)> onDoubleClick;
    std::function<juce::String()> spokenTitle;
    std::function<juce::String()> spokenValue;
    std::function<bool()> isChecked;
    std::function<bool()> isSelected;
    bool keyboardFocusShown = false;
    Painter paint;

    // Replace the spoken texts or the checked state; the screen-reader
    // handler is made again on its next use.
    void setCallbacks(std::function<juce::String()> title, std::function<juce::String()> value);
    void setCallback(std::function<bool()> checked);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void focusGained(FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

// A read-only value for screen readers, read when asked.
class SpokenValue : public juce::AccessibilityTextValueInterface {
public:
    explicit SpokenValue(std::function<juce::String()> value) : read(std::move(value)) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return read ? read() : juce::String(); }
    void setValueAsString(const juce::String&) override {}

private:
    std::function<juce::String()> read;
};

class ClickableHandler : public juce::AccessibilityHandler {
public:
    explicit ClickableHandler(Clickable& control);
    juce::String getTitle() const override;
    juce::String getHelp() const override;
    juce::AccessibleState getCurrentState() const override;

private:
    Clickable& clickable;
};

}  // namespace torva::nexory::ui

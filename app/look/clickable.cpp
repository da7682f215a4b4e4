/*
 * Runs a button whose look, action and spoken texts are functions handed in. Painting calls the
 * painter first and lays the focus ring over its result. For screen readers, ClickableHandler
 * settles role, actions and value interface when it is built, but asks the control for title, help
 * and state at each query. The callbacks are therefore read live, while a change of their kind
 * needs a new handler.
 */
#include "app/look/clickable.h"

#include <algorithm>

#include "app/look/colour_rules.h"
#include "app/look/text_drawing.h"
#include "app/look/focus_rings.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {
namespace {

bool toggles(const Clickable& c) { return c.isToggleable() || c.getClickingTogglesState(); }

juce::AccessibilityActions actionsFor(Clickable& c) {
    juce::AccessibilityActions actions;
    actions.addAction(juce::AccessibilityActionType::press, [&c] { c.triggerClick(); });
    if (toggles(c))
        actions.addAction(juce::AccessibilityActionType::toggle, [&c] {
            // setToggleState also works on a disabled button, so the enabled state has to be
            // tested here.
            if (c.isEnabled())
                c.setToggleState(!c.getToggleState(), juce::sendNotification);
        });
    return actions;
}

juce::AccessibilityHandler::Interfaces interfacesFor(Clickable& c) {
    // A spoken value takes precedence over On/Off, so a toggling control with its own value text
    // announces only that text.
    if (c.spokenValue)
        return {std::make_unique<SpokenValue>(c.spokenValue)};
    if (toggles(c))
        return {std::make_unique<SpokenValue>([&c] { return juce::String(c.getToggleState() ? "On" : "Off"); })};
    return {};
}

}  // namespace

Clickable::Clickable(const juce::String& name, Painter painter, std::function<void()> action)
    : SettlingFlash<juce::Button>(name), paint(std::move(painter)) {
    if (action)
        onClick = [action] {
            // The action may delete this control and with it the closure being run, so the call
            // goes through a copy on the stack.
            const auto copy = action;
            copy();
        };
    setMouseClickGrabsKeyboardFocus(false);
    setTitle(name);
}

void Clickable::setCallbacks(std::function<juce::String()> title, std::function<juce::String()> value) {
    spokenTitle = std::move(title);
    spokenValue = std::move(value);
    // The value interface is chosen when the handler is built, so without this a value added later
    // would stay unannounced.
    invalidateAccessibilityHandler();
}

void Clickable::setCallback(std::function<bool()> checked) {
    isChecked = std::move(checked);
    // The role (toggle button or button) is likewise fixed at construction.
    invalidateAccessibilityHandler();
}

void Clickable::mouseDown(const juce::MouseEvent& e) {
    // Clicks do not take keyboard focus here, so no focus change would clear the mark; the press
    // has to do it.
    if (underlineFocus && keyboardFocusShown) {
        keyboardFocusShown = false;
        repaint();
    }
    juce::Button::mouseDown(e);
}

void Clickable::mouseDoubleClick(const juce::MouseEvent& e) {
    if (onDoubleClick && isEnabled() && e.eventComponent == this)
        onDoubleClick(e);
}

void Clickable::focusGained(FocusChangeType cause) {
    keyboardFocusShown = cause == focusChangedByTabKey;
    if (cause == focusChangedByTabKey) setKeysMoveFocus(true);
    juce::Button::focusGained(cause);
}

std::unique_ptr<juce::AccessibilityHandler> Clickable::createAccessibilityHandler() {
    return std::make_unique<ClickableHandler>(*this);
}

void Clickable::paintButton(juce::Graphics& g, bool highlighted, bool down) {
    const bool enabled = isEnabled();
    // The flag is read once, so the layer begun here is ended below even if the painter changes
    // the enabled state.
    if (!enabled)
        g.beginTransparencyLayer(0.45f);
    if (paint)
        paint(g, getLocalBounds().toFloat(), enabled && highlighted, enabled && down);
    if (showsFocusRing(*this)) {
        const auto& c = appearance::colours();
        const float w = static_cast<float>(getWidth());
        const float h = static_cast<float>(getHeight());
        if (underlineFocus) {
            // A ring round the item, not a bar: the bar under a navigation
            // item already says which page is shown.
            g.setColour(c.text);
            // For an item 40 high the ring runs from 7.2 to 32.8.
            g.drawRoundedRectangle(2.0f, 0.18f * h, std::max(w - 4.0f, 0.0f), 0.64f * h, 4.0f, 1.5f);
        } else {
            // On an accent fill a ring in the accent's own shade would hardly show, so accentInk
            // is used there. A control without the property counts as false.
            const bool ink = static_cast<bool>(getProperties()["primaryAction"]) || (accentFill && accentFill());
            g.setColour(ink ? c.accentInk : appearance::readableAccent());
            g.drawRoundedRectangle(3.0f, 3.0f, std::max(w - 6.0f, 0.0f), std::max(h - 6.0f, 0.0f), 2.0f, 2.0f);
        }
    }
    if (!enabled)
        g.endTransparencyLayer();
}

ClickableHandler::ClickableHandler(Clickable& control)
    : juce::AccessibilityHandler(control,
                                 control.isChecked ? juce::AccessibilityRole::toggleButton
                                                   : juce::AccessibilityRole::button,
                                 actionsFor(control), interfacesFor(control)),
      clickable(control) {}

juce::String ClickableHandler::getTitle() const {
    if (clickable.spokenTitle)
        return joinLines(clickable.spokenTitle(), " ");
    if (clickable.getTitle().isNotEmpty())
        return joinLines(clickable.getTitle(), " ");
    return joinLines(clickable.getButtonText(), " ");
}

juce::String ClickableHandler::getHelp() const { return clickable.getTooltip(); }

juce::AccessibleState ClickableHandler::getCurrentState() const {
    auto state = juce::AccessibilityHandler::getCurrentState();
    if (clickable.isChecked || toggles(clickable))
        state = state.withCheckable();
    // When isChecked is set it decides alone, and the button's own toggle state is ignored.
    if (clickable.isChecked ? clickable.isChecked() : clickable.getToggleState())
        state = state.withChecked();
    if (clickable.isSelected) {
        state = state.withSelectable();
        if (clickable.isSelected())
            state = state.withSelected();
    }
    return state;
}

}  // namespace torva::nexory::ui

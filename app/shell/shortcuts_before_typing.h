#pragma once
// A text box hears a key before its window does: a Ctrl shortcut of the
// window on a printable key (Ctrl+,) would be typed into the box as well as
// run. This listener follows the keyboard focus onto the text box of its
// window that holds it, hears keys first there, hands such shortcuts to the
// window and never lets the box type them.
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

class ShortcutsBeforeTyping : public juce::KeyListener, private juce::FocusChangeListener {
public:
    // `within`: only text boxes inside it are followed; `shortcut` runs the
    // window's shortcut for a key.
    ShortcutsBeforeTyping(juce::Component& within, std::function<void(const juce::KeyPress&)> shortcut);
    ~ShortcutsBeforeTyping() override;
    ShortcutsBeforeTyping(const ShortcutsBeforeTyping&) = delete;
    ShortcutsBeforeTyping& operator=(const ShortcutsBeforeTyping&) = delete;

    // Moves onto the focused text box now (the desktop tells of focus changes
    // a moment later).
    void follow();
    // The text box listened to; null when the focus is elsewhere.
    juce::Component* listenedTo() const { return target_.getComponent(); }

    // A key the focused box would type though Ctrl is held.
    static bool typedShortcut(const juce::KeyPress& key);

    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;

private:
    void globalFocusChanged(juce::Component* focused) override;

    juce::Component& within_;
    std::function<void(const juce::KeyPress&)> shortcut_;
    juce::Component::SafePointer<juce::Component> target_;
};

}  // namespace torva::nexory::ui

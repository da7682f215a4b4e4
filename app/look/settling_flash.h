#pragma once
// Buttons that drop their pressed moment once they are hidden or greyed out.
// The framework draws a button pressed for a moment after a key press or a
// quick click, and keeps a 100 ms timer running until the button is painted
// again; a button its own click hides (the page or card it sits on goes
// away) or greys out is not painted again, and that timer would run for the
// rest of the program.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

template <class ButtonType>
class SettlingFlash : public ButtonType {
public:
    using ButtonType::ButtonType;

protected:
    void buttonStateChanged() override {
        ButtonType::buttonStateChanged();
        // Looked at after the click's own work, which may hide or grey it.
        juce::Component::SafePointer<SettlingFlash> self(this);
        juce::MessageManager::callAsync([self] {
            if (self == nullptr || (self->isShowing() && self->isEnabled())) return;
            // The framework's own reset for a hidden button: no pending
            // press, the state worked out again.
            self->ButtonType::visibilityChanged();
        });
    }
};

}  // namespace torva::nexory::ui

#pragma once
// The text caret, blinking only while its editor has the keyboard focus.
// The framework's caret keeps its 380 ms blink timer for as long as the
// editor lives, focused or not, so every editor of the program would wake it
// three times a second. The editor places its caret again when it gains or
// loses the focus, which starts or stops the blink.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

class RestingCaret : public juce::CaretComponent {
public:
    explicit RestingCaret(juce::Component* keyFocusOwner);

    void setCaretPosition(const juce::Rectangle<int>& characterArea) override;

    bool blinking() const { return blink.isTimerRunning(); }
    // One blink step, as the timer takes it (a test steps it without waiting).
    void step();

private:
    bool shown() const;

    struct Blink : juce::Timer {
        explicit Blink(RestingCaret& c) : caret(c) {}
        void timerCallback() override { caret.step(); }
        RestingCaret& caret;
    };

    juce::Component* owner;
    Blink blink{*this};
};

}  // namespace torva::nexory::ui

#pragma once
// The yes/no card over the whole shell about plug-in copies that nothing
// proves to be the maker's. Only its first answer counts.
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/clickable.h"

namespace torva::nexory::ui {

class ReplaceConfirmation : public juce::Component {
public:
    ReplaceConfirmation(const juce::String& title, const juce::String& body, std::function<void()> yes,
                        std::function<void()> no);

    // Answers once: the first call runs its function, later ones nothing.
    void choose(bool yes);
    bool isAnswered() const { return answered; }

    juce::Rectangle<float> cardArea() const { return {cardX, cardY, cardW, cardH}; }
    Clickable& yesButton() { return *yesChip; }
    Clickable& noButton() { return *noChip; }
    const juce::String& titleText() const { return title; }
    const juce::String& bodyText() const { return body; }

    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::String title, body;
    std::function<void()> yes, no;
    float cardX = 0, cardY = 0, cardW = 0, cardH = 0;
    bool answered = false;
    Clickable* noChip = nullptr;
    Clickable* yesChip = nullptr;
    std::vector<std::unique_ptr<Clickable>> owned;
};

std::unique_ptr<ReplaceConfirmation> makeReplaceConfirmation(const juce::String& title, const juce::StringArray& lines,
                                                             std::function<void()> yes, std::function<void()> no);

}  // namespace torva::nexory::ui

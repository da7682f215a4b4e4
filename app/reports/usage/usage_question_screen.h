#pragma once
// The usage question: a full-page screen over the shell's page asking
// whether fast support may send statistics linked to the account. The
// question on the left (title, explanations, "No thanks" and "Yes, that's
// fine", the privacy link), the user's plug-ins on the right when the
// window is large enough. It answers once: a button, Escape (no), or the
// window closing (no).
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/clickable.h"
#include "app/reports/usage/usage_question.h"

namespace torva::nexory::ui {

// Where resized() put everything, in the screen's pixels.
struct UsageQuestionLayout {
    float scale = 1.0f;
    bool productColumn = false;
    float x0 = 40.0f;
    float contentWidth = 0.0f;
    juce::Rectangle<float> ready, title, lead, detail, without, buttons, changeMind, privacy;
    std::vector<juce::Rectangle<float>> rows;
    // The large picture of the first plug-in, in place of the rows.
    juce::Rectangle<float> largePicture;
};

class UsageQuestionScreen : public juce::Component {
public:
    using Plugin = UsageQuestionPlugin;
    // The cover picture of a path from the catalogue's picture loader, or
    // an invalid image while it is not loaded.
    using Covers = std::function<juce::Image(const juce::String& coverPath)>;

    // `large`: the first plug-in's picture as one large picture in place of
    // the list of plug-ins.
    UsageQuestionScreen(bool large, std::vector<Plugin> plugins, Covers covers, std::function<void(bool yes)> answer,
                        std::function<void()> privacyLink);
    ~UsageQuestionScreen() override;

    // The first answer goes to the answer function; later ones do nothing.
    void answer(bool yes);
    bool answered() const { return answered_; }

    const UsageQuestionLayout& layout() const { return layout_; }
    const std::vector<Plugin>& plugins() const { return plugins_; }
    Clickable& noButton() { return *no_; }
    Clickable& yesButton() { return *yes_; }
    Clickable& privacyButton() { return *privacy_; }

    // The description screen readers get: what the screen says, unmarked.
    juce::String spokenDescription() const;

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    std::unique_ptr<Clickable> reply(int textEntry, bool value);

    bool large_ = false;
    std::vector<Plugin> plugins_;
    Covers covers_;
    std::function<void(bool)> answer_;
    std::function<void()> privacyLink_;
    bool answered_ = false;
    std::unique_ptr<Clickable> no_, yes_, privacy_;
    UsageQuestionLayout layout_;
};

// The text without its "**" emphasis markers.
juce::String stripBoldMarkers(const juce::String& text);

// The detail text split at each "**": runs alternate plain and emphasised,
// starting plain; an unmatched marker makes the rest emphasised.
struct EmphasisRun {
    juce::String text;
    bool emphasised = false;
};
std::vector<EmphasisRun> emphasisRuns(const juce::String& text);

}  // namespace torva::nexory::ui

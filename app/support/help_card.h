#pragma once
// The help card of the sign-in console: a user who is not signed in starts
// the diagnostic there, watches its six parts being looked at, reads the
// headline of the result with the first tip's action, opens the store site
// or goes back to sign in. The card never sends anything. One routine paints
// (given a graphics context) or measures and places the children (given
// none, collecting the spoken texts).
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/clickable.h"
#include "app/look/spoken.h"
#include "app/support/help_state.h"

namespace torva::nexory::ui {

class HelpCard : public juce::Component {
public:
    explicit HelpCard(std::shared_ptr<HelpState> state);
    ~HelpCard() override;

    // Set by the main panel: closes the card; performs a tip's action.
    std::function<void()> close;
    std::function<void(const diagnostic::ClientAdvice&)> act;

    // Builds the children again for the help state's phase.
    void build();
    // Paints (g set) or measures and places the children for a content
    // width; returns the content height. 0 before the first build.
    float content(juce::Graphics* g, float width);
    // The card's height for a content width (the card's width less 24).
    int preferredHeight(int contentWidth);
    // The first of the primary, second and back controls that shows takes the focus.
    void focusFirst();

    HelpState& helpState() { return *state; }
    Clickable* primaryButton() const { return primary; }
    Clickable* secondButton() const { return second; }
    Clickable* siteButton() const { return siteLink; }
    Clickable* backButton() const { return back; }
    Clickable* copyButton() const { return copyLink; }
    int builtPhase() const { return phase; }

    // Escape leaves the card (its "back to sign in"), from the card or any
    // of its controls.
    bool keyPressed(const juce::KeyPress& key) override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    Clickable* keep(std::unique_ptr<Clickable> child, bool visible = true);

    std::shared_ptr<HelpState> state;
    std::optional<diagnostic::ClientAdvice> shownTip;
    std::vector<std::unique_ptr<Clickable>> children;
    Clickable* primary = nullptr;
    Clickable* second = nullptr;
    Clickable* siteLink = nullptr;
    Clickable* back = nullptr;
    Clickable* copyLink = nullptr;
    SpokenLayer spoken;
    bool measuring = false;
    bool built = false;
    int phase = 0;
};

}  // namespace torva::nexory::ui

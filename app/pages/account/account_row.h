#pragma once
// The rows of the account page and of the settings page's installation tab:
// a card-like block with a title column on the left and a body on the
// right, measured by the same body that paints it. Also the labelled
// progress bar of the support pages and the preference switch.
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/screen.h"
#include "app/look/spoken.h"
#include "app/look/text_lookup.h"

namespace torva::nexory::ui {

// The width the account page (or the settings page) was last arranged for;
// the rows' breakpoints read it: up to 1000 a narrow title column, from
// 1500 on larger texts and insets.
inline float accountLayoutWidth = 0.0f;

class AccountRow : public Block {
public:
    AccountRow(Actions& actions, const Session& session, Text title);

    bool compact = false;  // no title column and no divider
    float width = 0.0f;    // the row's width at the last arrange
    float left = 0.0f;     // where the body starts, in painting coordinates
    float contentWidth = 0.0f;
    float inset = 0.0f;      // above and below the body
    bool arranging = false;  // the body places its controls only now
    SpokenLayer spoken{*this};
    Text title;

    virtual float verticalInset();
    virtual float titleHeight();

    int arrange(int width) override;
    int before() override { return 0; }
    int after() override { return 0; }
    int overhang() override { return 0; }
    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    // Paints the content with g, or with none only places the controls;
    // either way returns the content's height. Painting coordinates start
    // 12 to the right of the row's own.
    virtual float body(juce::Graphics* g) = 0;
    // Places a control given in painting coordinates.
    void place(juce::Component& control, juce::Rectangle<float> box);
    void paintDivider(juce::Graphics& g);
};

// A labelled progress bar: the label (when g is given) above a 4-high
// track of at most 360, filled to the progress (at least a sliver of 4 %).
// Returns 35 either way.
float progressLine(juce::Graphics* g, const juce::String& label, float x, float y, float width, float progress);

// The on/off switch of the preference rows, in its box (44 × 24 by custom).
void drawPill(juce::Graphics& g, juce::Rectangle<float> box, bool on);

}  // namespace torva::nexory::ui

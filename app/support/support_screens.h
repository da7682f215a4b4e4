#pragma once
// What the help and support pages share, and what the shell asks of them:
// the titles of every page, the help page's face for the shell (topic,
// phase, focus targets, what to announce), and the base of the requests and
// write pages with their layout values, two-pass walk (measure and place,
// then paint), inbox listening, back step and form rows.
#include <array>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/actions/page.h"
#include "app/look/screen.h"
#include "app/look/spoken.h"
#include "app/support/inbox.h"

namespace torva::nexory::ui {

struct SupportUi;

// The title of a page, also the accessible title the shell gives every screen.
juce::String screenTitle(Page page, const juce::String& argument, const Session& session);

// The help page as the shell sees it.
class HelpScreen : public Screen {
public:
    using Screen::Screen;
    // "", "account" or "plugin".
    virtual juce::String topic() const = 0;
    // The help state's phase when the page was built.
    virtual int phase() const = 0;
    // The primary action and the default focus target, either may be null.
    virtual std::array<juce::Component*, 2> focusTargets() = 0;
    // The result step's send status line; empty elsewhere.
    virtual juce::String sendStatus() const { return {}; }
    // The title of the result's headline; empty elsewhere.
    virtual juce::String resultTitle() const { return {}; }
};

// The layout values every help and support page derives from its width.
struct PageFrame {
    int visibleHeight = 622;
    float viewWidth = 0.0f;
    float windowHeight = 0.0f;
    float margin = 0.0f;
    float contentWidth = 0.0f;

    // `component`: the page, whose enclosing viewport gives the visible height.
    static PageFrame of(const juce::Component& component, int width);
    bool narrow() const { return viewWidth <= 1000.0f; }
    bool wide() const { return viewWidth >= 1500.0f; }
    bool compact() const { return narrow() && windowHeight <= 640.0f; }
};

// The requests and write pages.
class SupportScreen : public Screen, public inbox::Inbox::Listener {
public:
    SupportScreen(Actions& actions, const Session& session);
    ~SupportScreen() override;

    int arrange(int width) override;
    virtual void focusFirst() {}
    // Paints with `g`; without, measures, places the children and (while
    // measuring) registers the spoken texts. Returns the content height.
    virtual float walk(juce::Graphics* g) = 0;
    void paint(juce::Graphics& g) override { walk(&g); }

    // The label of the back link: where the back step goes.
    juce::String backLabel() const;
    const PageFrame& frame() const { return layout; }

protected:
    // Lays the page out again and repaints it, through the message loop.
    void again();
    // One row of a form: a divider, the title (and note) in the label
    // column, the content at the right; returns the y below the row.
    float formRow(juce::Graphics* g, float y, const juce::String& title, const juce::String& note,
                  const std::function<float(float& x, float& y, float& width)>& content);
    float paragraph(juce::Graphics* g, const juce::String& text, float x, float y, int weight, float maxWidth);
    float words(juce::Graphics* g, const juce::String& text, float x, float y, float width, int weight, float size,
               float lineFactor, juce::Colour colour, bool balance = false);
    // The spoken layer while measuring, else null.
    SpokenLayer* speaking() { return measuring ? &spoken : nullptr; }

    SupportUi* supportUi = nullptr;
    inbox::Inbox* inbox() const;
    SpokenLayer spoken;
    bool measuring = false;
    PageFrame layout;
};

namespace support {
// The back step of a support page: the last page of the back stack, else
// the help page.
void goBackOrClose(Actions& actions);
}  // namespace support

}  // namespace torva::nexory::ui

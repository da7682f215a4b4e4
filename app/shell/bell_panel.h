/*
 * Keeps the notices of a card and the controls that show them. Panel supplies the card rectangle,
 * hit test, painting and accessibility handler, and leaves the preferred height to the class
 * derived from it. BellPanel receives its notices through set and lets other code read the list,
 * the row controls and the texts. It owns its controls through unique_ptr but only borrows Actions
 * and Session, so both have to outlive it.
 */
#pragma once
// The floating card under the bell button that lists the shell's notices,
// and its base, the shell's floating card.
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/clickable.h"
#include "app/look/spoken.h"
#include "app/pages/home/notices.h"
#include "app/text_ids.h"

namespace torva::nexory::ui {

struct Actions;
struct Session;

class Panel : public juce::Component {
public:
    Panel(Text title, bool flag);

    // The card inside the component; the margins hold its shadow.
    juce::Rectangle<float> card() const;
    virtual int preferredHeight() = 0;

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    Text titleText;
    bool flag;
};

class BellPanel : public Panel {
public:
    BellPanel(Actions& actions, const Session& session);

    void set(std::vector<Notice> notices);
    const std::vector<Notice>& shown() const { return notices; }
    // Counts the row buttons, not the notices, so it need not equal shown().size().
    int rowCount() const { return static_cast<int>(rowButtons.size()); }
    int rowsHeight() const;
    int preferredHeight() override;

    int rowHeight = 68;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // These three accessors dereference their pointer unchecked, so the controls must exist before
    // a caller asks for them.
    Clickable& close() { return *closeButton; }
    Spoken& emptyText() { return *emptyLabel; }
    Spoken& moreText() { return *moreLabel; }
    const std::vector<std::unique_ptr<Clickable>>& rows() const { return rowButtons; }
    const std::vector<std::unique_ptr<Spoken>>& rowTexts() const { return rowLabels; }
    // May be null, so callers test it first; ownership stays with the panel.
    Clickable* updateAllControl() const { return updateAll.get(); }

private:
    int rowHeightOf(std::size_t row) const;
    int buttonWidth(std::size_t row) const;
    juce::String moreLine() const;

    std::unique_ptr<Clickable> closeButton;
    Actions& actions;
    const Session& session;
    std::vector<Notice> notices;
    std::vector<std::unique_ptr<Clickable>> rowButtons;
    std::unique_ptr<Clickable> updateAll;
    bool rebuilding = false;
    std::vector<std::unique_ptr<Spoken>> rowLabels;
    std::unique_ptr<Spoken> emptyLabel, moreLabel, thirdLabel;
};

}  // namespace torva::nexory::ui

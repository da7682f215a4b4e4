#pragma once
// The one pop-up menu of the pages: a panel anchored to a button that asks
// for a two-step confirmation (a product's removal, a beta question). At
// most one is open per shell; it closes through the message queue and hands
// the keyboard focus back to where it came from.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "app/look/clickable.h"

namespace torva::nexory::ui {

class ActionsMenu;

// The shell's menu slot: the open menu (or none) and the key of what opened
// it (a product id or a menu id). Closings hold it weakly.
struct OpenMenu {
    std::unique_ptr<ActionsMenu> menu;
    juce::String key;
};

class ActionsMenu : public juce::Component {
public:
    // A removal menu for the product: armed by a first press.
    ActionsMenu(const juce::String& productName, std::function<void()> onConfirm, std::function<void()> onClose);
    // A question menu (kind 0 removal colours, otherwise accent), armed at once.
    ActionsMenu(const juce::String& title, const juce::StringArray& lines, int kind, std::function<void()> onConfirm,
                std::function<void()> onClose);
    ~ActionsMenu() override;

    juce::String heading() const;
    juce::StringArray bodyLines() const;
    // The question when armed, "Uninstall" before.
    juce::String label() const;
    // First call arms; a call 350 ms or more after arming closes the menu and
    // then confirms; an earlier one does nothing (a double click never confirms).
    void arm();

    // Places the panel against the anchor (in this component's coordinates):
    // under or over it, from 18 left of it, with alignLeft; else beside it,
    // on its left, centred on it (a row's menu).
    void placeNear(juce::Rectangle<int> anchor, bool preferAbove, bool alignLeft);
    juce::Rectangle<int> panelArea() const;
    void layoutButton();

    bool isArmed() const { return armed; }
    bool isAbove() const { return above; }
    int kindOfMenu() const { return kind; }
    Clickable& mainButton() { return *button; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void parentSizeChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void close();

    juce::String productName;
    juce::String title;
    juce::StringArray lines;
    int kind = 0;
    std::function<void()> onConfirm;
    std::function<void()> onClose;
    std::unique_ptr<Clickable> button;
    juce::Rectangle<int> panel;
    bool armed = false;
    bool above = false;
    double armedAt = 0.0;
};

using MenuFactory = std::function<std::unique_ptr<ActionsMenu>(std::function<void()> close)>;

// Opens a menu over the anchor's window unless one is open or the anchor is
// gone. A menu opened from the keyboard takes the focus on its button and
// gives it back when it closes (to a new control of the anchor's name when
// the page was rebuilt meanwhile).
void showMenuAt(const std::shared_ptr<OpenMenu>& slot, juce::Component::SafePointer<Clickable> anchor,
                const juce::String& key, bool preferAbove, bool alignLeft, bool armNow, MenuFactory factory);

// A product's removal menu; confirming posts uninstall(productId) when set.
void openActionsMenu(const std::shared_ptr<OpenMenu>& slot, juce::Component::SafePointer<Clickable> anchor,
                     const juce::String& productName, const juce::String& productId, bool preferAbove,
                     bool leftAndArmed, std::function<void(const juce::String&)> uninstall);

// A question menu below the anchor when there is room, on its left edge;
// confirming posts the confirm function.
void openQuestionMenu(const std::shared_ptr<OpenMenu>& slot, juce::Component::SafePointer<Clickable> anchor,
                      const juce::String& menuId, const juce::String& title, const juce::StringArray& lines,
                      bool question, std::function<void()> confirm);

}  // namespace torva::nexory::ui

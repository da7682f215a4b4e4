#pragma once
// The question laid over the preferences row before the plug-in files of
// unticked formats are uninstalled: a dimmed area with a box that names the
// formats and plug-ins, says what becomes of the files, and offers
// "Uninstall" and "Cancel". It only reports the answer: the row that owns
// it lays it out, acts on the answer and removes it.
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/clickable.h"
#include "app/store/catalogue/format_view.h"

namespace torva::nexory::ui {

class FormatsConfirmation : public juce::Component {
public:
    FormatsConfirmation(const FormatsView& view, std::function<void()> yes, std::function<void()> no);
    ~FormatsConfirmation() override;

    // What happens to the removed files, in the current language: set aside
    // where the view says so (Windows), else thrown away.
    juce::String text() const;
    // "Uninstall VST2 from Dune Delay?" / "... from 3 plugins?"
    juce::String question() const;
    juce::String productLine() const;

    // Set by the owner's layout: the dimmed area and the box, in this
    // component's coordinates.
    juce::Rectangle<float> area, box;
    Clickable& uninstallButton() { return *uninstall; }
    Clickable& cancelButton() { return *cancel; }

    // Escape answers "Cancel"; Tab moves between the two buttons only.
    bool keyPressed(const juce::KeyPress& key) override;
    // Takes the keyboard focus to Cancel, so Escape and Tab work at once.
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    FormatsView view;
    std::function<void()> no;
    std::unique_ptr<Clickable> uninstall, cancel;
    void focusCancel();
};

}  // namespace torva::nexory::ui

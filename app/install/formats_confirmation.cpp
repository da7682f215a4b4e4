/*
 * Asks the user to confirm before plug-in files are uninstalled, and passes the answer on through
 * two callbacks. It works from a copy of the view taken at construction. Cancelling is the easy
 * way out: the focus goes to that button, and Escape or a click outside the box calls the same
 * callback. The owner must have set area and box before the first paint, since both are read as
 * they stand.
 */
#include "app/install/formats_confirmation.h"

#include "app/look/controls.h"
#include "app/look/drawing.h"
#include "app/look/shapes.h"
#include "app/look/spoken.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/store/formats/format_texts.h"

namespace torva::nexory::ui {

FormatsConfirmation::FormatsConfirmation(const FormatsView& shown, std::function<void()> yes, std::function<void()> cancelled)
    : view(shown), no(std::move(cancelled)) {
    // A keyboard focus container: Tab cycles between its own buttons and
    // never leaves for the page beneath while the question is open.
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus(true);
    uninstall = std::make_unique<Clickable>(
        ui::text(Text::installRemove),
        [](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool down) {
            const auto& c = appearance::colours();
            // Only the drawn shape drops by one unit while pressed; the button's bounds stay put.
            const auto r = b.translated(0.0f, down ? 1.0f : 0.0f);
            g.setColour(hovered ? c.errorSoft.brighter(1.8f) : c.errorSoft);
            g.fillPath(cutCornerPath(r, 7.0f, appearance::metrics().cornerControl));
            drawWeightedText(g, ui::text(Text::installRemove), r, 2, 13.5f, c.errorText, juce::Justification::centred);
        },
        std::move(yes));
    auto* self = this;
    cancel = action(ui::text(Text::commonCancel), Style::secondary,
                    [self] {
                        // The callback stays in this object because Escape and an outside click
                        // use it too; the one for "yes" went straight into its button.
                        if (self->no) self->no();
                    },
                    nullptr, 13.5f);
    // A press inside the box hands the focus to the first control: let that
    // be Cancel, so a stray click then Return never uninstalls.
    cancel->setExplicitFocusOrder(1);
    uninstall->setExplicitFocusOrder(2);
    addAndMakeVisible(*uninstall, -1);
    addAndMakeVisible(*cancel, -1);
}

FormatsConfirmation::~FormatsConfirmation() = default;

juce::String FormatsConfirmation::text() const {
    // view.known picks the "set aside" sentence over the "thrown away" one; the sentence about
    // sessions follows in both cases.
    return ui::text(view.known ? Text::prefFormatsAsideWin : Text::prefFormatsTrashMac) + " " +
           ui::text(Text::prefFormatsSessions);
}

juce::String FormatsConfirmation::question() const {
    return formats::removalQuestion(view.formatsToRemove, view.productsToRemove);
}

juce::String FormatsConfirmation::productLine() const { return view.productsToRemove.joinIntoString(", "); }

bool FormatsConfirmation::keyPressed(const juce::KeyPress& key) {
    if (key == juce::KeyPress::escapeKey) {
        if (no) no();
        return true;
    }
    return false;
}

void FormatsConfirmation::focusCancel() {
    // The two JUCE callbacks below can come before the component is on screen, when it cannot take
    // the focus yet; a later one then finds it showing.
    if (!isShowing()) return;
    // The focus call runs later on the message thread, when the question may already be gone; the
    // SafePointer is null by then.
    juce::Component::SafePointer<Clickable> target(cancel.get());
    // After the owner has laid the box out and the window has the question.
    juce::MessageManager::callAsync([target] {
        if (target != nullptr && target->isShowing()) target->grabKeyboardFocus();
    });
}

void FormatsConfirmation::visibilityChanged() { focusCancel(); }
void FormatsConfirmation::parentHierarchyChanged() { focusCancel(); }

void FormatsConfirmation::mouseUp(const juce::MouseEvent& e) {
    // Both positions are in this component's coordinates. A click on the bare part of the box does
    // nothing.
    if (box.contains(e.position)) return;
    if (no) no();
}

void FormatsConfirmation::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const float radius = appearance::metrics().cornerPanel;
    g.setColour(c.app.withAlpha(0.72f));
    g.fillRoundedRectangle(area, radius);
    // For a box from y 100 to 300 the shadow spans 102 to 314, so it shows mostly below the card
    // drawn over it.
    const auto shadow = box.expanded(6.0f).translated(0.0f, 8.0f);
    g.setColour(c.shadow);
    g.fillRoundedRectangle(shadow.withWidth(std::max(shadow.getWidth(), 0.0f)).withHeight(std::max(shadow.getHeight(), 0.0f)),
                           radius + 4.0f);
    paintCard(g, box, radius, false);

    // A box 400 wide at x 100 puts the text at 124 with a width of 352. Each returned height is
    // added to y, so a question that wraps pushes the lines under it down.
    const float x = box.getX() + 24.0f;
    const float w = box.getWidth() - 48.0f;
    float y = box.getY() + 24.0f;
    y += paintText(&g, question(), {x, y, w, 1000.0f}, 2, 15.0f, c.text, 0.0f) + 8.0f;
    y += paintText(&g, productLine(), {x, y, w, 1000.0f}, 1, 13.0f, c.text2, 0.0f) + 10.0f;
    y += paintText(&g, text(), {x, y, w, 1000.0f}, 0, 13.0f, c.muted, 2.0f);
    // Read at each paint and not from the stored view, so a repaint follows the current state.
    if (formats::current().dawHeld)
        paintText(&g, ui::text(Text::installerCloseDawRemove), {x, y + 10.0f, w, 1000.0f}, 0, 13.0f, c.errorText, 0.0f);
}

namespace {

// A dialog spoken as its question, described by the plug-ins and what
// becomes of their files.
class ConfirmationHandler : public SpokenHandler {
public:
    ConfirmationHandler(FormatsConfirmation& owner)
        : SpokenHandler(owner, juce::AccessibilityRole::dialogWindow, [&owner] { return owner.question(); }, {}, {}),
          confirmation(owner) {}
    juce::String getDescription() const override { return confirmation.productLine() + ". " + confirmation.text(); }

private:
    // JUCE keeps the handler inside the component it describes, so this reference does not outlive
    // its target.
    FormatsConfirmation& confirmation;
};

}  // namespace

std::unique_ptr<juce::AccessibilityHandler> FormatsConfirmation::createAccessibilityHandler() {
    return std::make_unique<ConfirmationHandler>(*this);
}

}  // namespace torva::nexory::ui

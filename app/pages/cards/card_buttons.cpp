/*
 * Builds the buttons that stand on product cards, and returns null where a product has nothing to
 * offer. cardButton keeps the product's key and asks the actions for the state at each paint and
 * press, so it follows a running operation without being rebuilt. Callbacks hold the actions by
 * reference, and those of cardButton the session too, so both must outlive the buttons. cardButton
 * and betaCardButton leave the width they ask for in the "width" property.
 */
#include "app/pages/cards/card_buttons.h"

#include <cmath>

#include "app/actions/actions.h"
#include "app/look/actions_menu.h"
#include "app/look/controls.h"
#include "app/look/icons.h"
#include "app/look/look_and_feel.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/pages/cards/beta_question.h"
#include "app/pages/cards/button_painters.h"
#include "app/pages/cards/offer_buttons.h"
#include "app/store/catalogue/beta_release.h"

namespace torva::nexory::ui {
namespace {

using offer::Do;

// The widest text an operation can put on the button, SemiBold at the size
// with the button's side margins.
int progressTextsWidth(float labelSize) {
    const juce::Font font = console::font(2, labelSize);
    const float margins = 2.0f * std::round(labelSize * 1.13f);
    float widest = 0.0f;
    // Percentages are measured at 100, which has the most digits, so the button need not grow
    // while an operation runs.
    for (const juce::String& shown : {text(Text::installChecking), text(Text::installPreparing),
                                      textWith(Text::installProgress, {{"percent", "100"}}),
                                      textWith(Text::installUpdateProgress, {{"percent", "100"}}),
                                      text(Text::installQueued),
                                      textWith(Text::installStalled, {{"percent", "100"}}), text(Text::installFailedRetry)})
        widest = std::max(widest, textWidth(font, shown) + margins);
    return static_cast<int>(std::ceil(widest));
}

// A percent of -1 means that no operation runs on this product, while 0 is one that has just
// begun.
struct ButtonState {
    bool checking = false;
    int percent = -1;
    juce::String text;
    // A product waiting in the queue still counts as idle: its button shows the queued text but
    // can be pressed.
    bool idle() const { return percent < 0 && !checking; }
};

// Reads the state afresh at each call, so nothing has to be kept in step. With follows false the
// label is returned as it is and the actions are not asked.
ButtonState currentState(const Actions& actions, const juce::String& key, const juce::String& label, bool follows,
                         bool update) {
    ButtonState s;
    s.text = follows ? actions.idleLabel(key, label) : label;
    if (!follows) return s;
    s.checking = actions.isChecking(key);
    const InstallProgress p = actions.progressNow();
    // The progress belongs to a single subject at a time, so the key must match. An uninstall is
    // left out and does not show as an install.
    if (p.busy && !p.uninstalling && p.subject == key) s.percent = p.percent;
    // The order sets the priority: checking hides a percentage, and a percentage hides the queued
    // text.
    if (s.checking)
        s.text = text(Text::installChecking);
    else if (s.percent >= 0)
        s.text = actions.runningLabel(key, s.percent, update);
    else if (actions.waiting(key))
        s.text = text(Text::installQueued);
    return s;
}

using Anchor = std::shared_ptr<juce::Component::SafePointer<Clickable>>;

}  // namespace

bool updatesNow(const Session& session, const ProductState& product) {
    return installState(session.installed, product.installation()).state == 3;
}

std::unique_ptr<Clickable> cardButton(Actions& actions, const Session& session, const ProductState& product,
                                      float labelSize, float, bool home) {
    const offer::Offer o = offerState(session, product, static_cast<bool>(actions.install), home);
    const juce::String key = product.key();
    // The store's pages (buy, site) are not offered from cards.
    Do action = offer::installs(o.primary) ? o.primary : Do::none;
    if (action == Do::none) {
        // With nothing to install the card normally gets no button. During a check it gets an
        // install button all the same, so that the checking text has a place.
        if (!actions.isChecking(key)) return nullptr;
        action = Do::install;
    }
    const juce::String label = offerLabel(session, product, o, action);
    const int style = offer::styleOf(action);
    const char* icon = offer::iconOf(action);
    const bool follows = offer::installs(action);
    const bool update = updatesNow(session, product);

    // The press handler needs the button's address before the button exists, so it captures a
    // shared holder that is filled right after construction. The holder contains a SafePointer,
    // which does not keep the button alive and reads null once it is deleted.
    const Anchor self = std::make_shared<juce::Component::SafePointer<Clickable>>();
    // Left empty for a beta, because its press goes through askBeta and its question.
    const std::function<void()> pressed = action == Do::beta ? std::function<void()>() : offer::press(actions, o, action, key);
    auto button = std::make_unique<Clickable>(
        label + " " + product.name,
        [&actions, key, label, icon, follows, update, home](juce::Graphics& g, juce::Rectangle<float> b, bool hover,
                                                            bool down) {
            // Read once per paint, so that text, icon and bar all show the same moment.
            const ButtonState s = currentState(actions, key, label, follows, update);
            const bool idle = s.idle();
            // Checking is passed as 0 and not as -1: the bar has no length yet, but the painter
            // then leaves out the icon.
            paintCardButton(g, b, home, s.text, idle && actions.waiting(key) ? nullptr : icon, idle && hover,
                            idle && down, s.checking ? 0 : s.percent);
        },
        [&actions, &session, key, label, follows, update, action, pressed, self] {
            // A press during a check or a running operation is dropped here, since the button is
            // not disabled for it.
            if (!currentState(actions, key, label, follows, update).idle()) return;
            if (action == Do::beta) {
                // Looks the product up again by its key, because the reference given at building
                // may no longer be valid. If the product has gone, nothing opens.
                if (const ProductState* found = findProduct(session, key)) askBeta(actions, *self, session, *found);
                return;
            }
            if (pressed) pressed();
        });
    *self = button.get();
    const juce::String name = product.name;
    button->setCallbacks(
        [&actions, key, label, follows, update, name] {
            return currentState(actions, key, label, follows, update).text + " " + name;
        },
        [&actions, key, label, follows, update] { return currentState(actions, key, label, follows, update).text; });
    int width = actionButtonWidth(label, icon, labelSize, style == 0);
    // Reserves room for the widest progress text from the start, so the card's layout does not
    // jump when an operation begins.
    if (follows) width = std::max(width, progressTextsWidth(labelSize));
    button->getProperties().set("width", width);
    return button;
}

std::unique_ptr<Clickable> betaCardButton(Actions& actions, const Session& session, const ProductState& product,
                                          float labelSize, float cut) {
    const BetaStage stage = betaStage(session, product);
    // Same condition as in askBeta: no button unless the stage is 1 and the install action is set.
    if (stage.state != 1 || !actions.installBeta) return nullptr;
    const juce::String label = text(Text::betaInstall);
    const juce::String key = product.key();
    const juce::String question = textWith(Text::betaAsk, {{"version", stage.betaVersion}});
    juce::StringArray lines;
    lines.add(betaDetail(stage));
    lines.add(text(Text::betaAskBack));
    const Anchor self = std::make_shared<juce::Component::SafePointer<Clickable>>();
    auto button = std::make_unique<Clickable>(
        label + " " + product.name,
        [label, labelSize, cut](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down) {
            paintActionButton(g, b, 0, label, icons::downloadArrow, hover, down, labelSize, cut, -1, true);
        },
        [&actions, key, question, lines, self] {
            // The question and its lines were built with the button, so the menu opens without the
            // product being looked up.
            openQuestionMenu(actions.openMenu, *self, key, question, lines, true, [&actions, key] {
                if (actions.installBeta) actions.installBeta(key);
            });
        });
    *self = button.get();
    const juce::String title = label + " " + product.name;
    button->setCallbacks([title] { return title; }, [label] { return label; });
    button->getProperties().set("width", actionButtonWidth(label, icons::downloadArrow, labelSize, true));
    // Decided when the button is built; a later change in the session or the operation is not
    // followed here.
    button->setEnabled(!session.reading && !actions.progressNow().busy);
    return button;
}

std::unique_ptr<Clickable> moreButton(Actions& actions, const Session& session, const ProductState& product,
                                      bool preferAbove, std::function<bool()> shown) {
    const juce::String key = product.key();
    // The menu needs an installed copy and the action to change its formats, and is not offered
    // while that copy is being removed.
    if (!actions.changeProductFormats || !session.installed.hasCopy(key) || actions.isRemoving(key)) return nullptr;
    const Anchor self = std::make_shared<juce::Component::SafePointer<Clickable>>();
    const juce::String name = product.name;
    auto button = std::make_unique<Clickable>(
        textWith(Text::cardMore, {{"product", name}}), Painter{}, [&actions, key, name, preferAbove, self] {
            openActionsMenu(actions.openMenu, *self, name, key, preferAbove, false, [&actions](const juce::String& id) {
                if (actions.changeProductFormats) actions.changeProductFormats(id);
            });
        });
    *self = button.get();
    // The painter needs a pointer to the button, so the button is built with an empty one and gets
    // the real one here. The safe pointer avoids a dangling address if the painter is called after
    // the button has gone.
    button->paint = moreButtonPaint(actions.openMenu, key, juce::Component::SafePointer<juce::Component>(button.get()),
                                    std::move(shown));
    button->setEnabled(actions.idle(session));
    return button;
}

}  // namespace torva::nexory::ui

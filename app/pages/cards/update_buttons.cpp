/*
 * Shows on a button where an update stands, and starts the update when pressed. The buttons store
 * no status: at each paint, and for their spoken text, they ask the actions again, so queue and
 * install changes appear without a new button. The text functions and the painters test the states
 * in the same order, so a change to one order needs the same change in the other. Both button
 * builders capture the actions by reference, so these must outlive the buttons.
 */
#include "app/pages/cards/update_buttons.h"

#include <algorithm>

#include "app/actions/actions.h"
#include "app/look/easing.h"
#include "app/look/icons.h"
#include "app/look/look_and_feel.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/pages/cards/button_painters.h"
#include "app/pages/cards/progress_button.h"

namespace torva::nexory::ui {
namespace {

int percentOf(const Actions& actions, const juce::String& key) {
    const InstallProgress p = actions.progressNow();
    // The progress names a single subject, so a product other than that one reads as 0 percent,
    // for example while it is queued behind another.
    return p.subject == key ? p.percent : 0;
}

void paintAccentButton(juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down, const juce::String& label,
                       float labelSize) {
    const auto& c = appearance::colours();
    const juce::Rectangle<float> r = down ? b.translated(0.0f, 1.0f) : b;
    g.setColour(hover ? c.accentHover : c.accent);
    g.fillPath(cutCornerPath(r, 7.0f, 5.0f));
    drawText(g, label, r, console::font(3, labelSize), c.accentInk, juce::Justification::centred);
}

}  // namespace

juce::String updateText(const Actions& actions, const juce::String& key, const juce::String& label) {
    // The batch leader is tested first because its button speaks for the whole batch, even if its
    // own key is queued as well.
    if (actions.leadsBatch(key)) return updateAllText(actions, true);
    if (actions.queued(key)) return actions.runningLabel(key, percentOf(actions, key), true);
    if (actions.isChecking(key)) return text(Text::installChecking);
    if (actions.waiting(key)) return text(Text::installQueued);
    return actions.idleLabel(key, label);
}

juce::String updateAllText(const Actions& actions, bool batch) {
    const InstallQueue q = actions.queueNow();
    if (!q.products.isEmpty()) {
        if (!batch) return text(Text::updatesAll);
        // Counts the product now in work: with 2 of 5 done it says 3 of 5, and the cap keeps it at
        // 5 of 5 once all are done.
        return textWith(Text::updatesAllProgress,
                        {{"done", juce::String(std::min(q.done + 1, q.added))}, {"total", juce::String(q.added)}});
    }
    // anyChecking may be unset, so it is tested before it is called.
    return actions.anyChecking && actions.anyChecking() ? text(Text::installChecking) : text(Text::updatesAll);
}

void paintUpdateButton(juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down, const Actions& actions,
                       const juce::String& key, const juce::String& label, float labelSize, juce::Component* animated) {
    if (actions.leadsBatch(key)) {
        paintUpdateAllButton(g, b, hover, down, actions, animated, true);
    } else if (actions.queued(key)) {
        const double target = std::clamp(percentOf(actions, key) / 100.0, 0.0, 1.0);
        // While a flash runs, the progress text fades out and the button's plain label fades in.
        const auto [value, flash] = motion(key, target, animated);
        paintProgressButton(g, b, labelSize, value, flash, updateText(actions, key, label), label);
    } else if (actions.isChecking(key)) {
        // A check has no percentage to follow, so the bar heads for full and the flash is dropped.
        const double value = motion(key, 1.0, animated).first;
        paintProgressButton(g, b, labelSize, value, 0.0, updateText(actions, key, label), {});
    } else if (actions.waiting(key)) {
        paintQueuedButton(g, b, hover, down, labelSize);
    } else {
        paintAccentButton(g, b, hover, down, label, labelSize);
    }
}

void paintUpdateAllButton(juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down, const Actions& actions,
                          juce::Component* animated, bool batch) {
    const InstallQueue q = actions.queueNow();
    // This state needs an empty queue; as soon as products are queued, the batch's own progress
    // takes over.
    if (q.products.isEmpty() && actions.anyChecking && actions.anyChecking()) {
        const double value = motion("queue", 1.0, animated).first;
        paintProgressButton(g, b, 12.5f, value, 0.0, updateAllText(actions, true), {});
        return;
    }
    if (!q.products.isEmpty() && batch) {
        const InstallProgress p = actions.progressNow();
        const double running = p.busy ? p.percent / 100.0 : 0.0;
        // The running install counts by its fraction: 1 done and one at 50 % out of 4 added gives
        // 1.5 / 4 = 0.375. A total of 0 gives 0 instead of a division by zero.
        const double target = q.added > 0 ? std::clamp((q.done + running) / q.added, 0.0, 1.0) : 0.0;
        const auto [value, flash] = motion("queue", target, animated);
        paintProgressButton(g, b, 12.5f, value, flash, updateAllText(actions, true), text(Text::updatesAll));
        return;
    }
    paintAccentButton(g, b, hover, down, text(Text::updatesAll), 13.0f);
    // Repeats the one-pixel shift the accent button makes when held down, so the arrow moves with
    // the label.
    const juce::Rectangle<float> r = down ? b.translated(0.0f, 1.0f) : b;
    drawIcon(g, icons::downloadArrow, {b.getRight() - 29.0f, r.getY() + b.getHeight() / 2.0f - 7.5f, 15.0f, 15.0f},
             appearance::colours().accentInk, false, 2.2f);
}

std::unique_ptr<Clickable> updateButton(const Notice& notice, Actions& actions, float labelSize, bool grouped) {
    const juce::String key = notice.key, label = notice.action, title = notice.title;
    // The painter is created before the button it must refer to, so it gets a shared holder that
    // is filled after construction. The SafePointer in it turns null once the button is deleted.
    auto self = std::make_shared<juce::Component::SafePointer<Clickable>>();
    auto button = std::make_unique<Clickable>(
        label,
        [&actions, key, label, labelSize, self](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down) {
            paintUpdateButton(g, b, hover, down, actions, key, label, labelSize, self->getComponent());
        },
        [&actions, notice, grouped] {
            // Asked again at press time, because the state may have changed since the button was
            // built.
            if (actions.queued(notice.key) || actions.isChecking(notice.key)) return;
            if (actions.runNotice) actions.runNotice(notice, grouped);
        });
    *self = button.get();
    button->getProperties().set("primaryAction", true);
    button->setCallbacks([&actions, key, label, title] { return updateText(actions, key, label) + " " + title; },
                         [&actions, key, label] { return updateText(actions, key, label); });
    if (actions.queued(key) || actions.isChecking(key)) button->setInterceptsMouseClicks(false, false);
    return button;
}

std::unique_ptr<Clickable> updateAllButton(const std::vector<Notice>& notices, Actions& actions) {
    juce::StringArray keys;
    for (const auto& n : notices)
        if (n.kind == Notice::update) keys.add(n.key);
    // Notices of other kinds were left out above, so a list with one update and several other
    // notices gets no button.
    if (keys.size() <= 1 || !actions.installAll) return nullptr;
    auto self = std::make_shared<juce::Component::SafePointer<Clickable>>();
    auto button = std::make_unique<Clickable>(
        text(Text::updatesAll),
        [&actions, keys, self](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down) {
            // Whether these keys make up the batch is asked at each paint. If products are queued
            // but not all of these keys are, the button keeps its plain look.
            paintUpdateAllButton(g, b, hover, down, actions, self->getComponent(), actions.allQueued(keys));
        },
        [&actions, keys] {
            if (actions.updateAllBusy(keys)) return;
            if (actions.installAll) actions.installAll(keys);
        });
    *self = button.get();
    button->getProperties().set("primaryAction", true);
    const auto spoken = [&actions, keys] { return updateAllText(actions, actions.allQueued(keys)); };
    button->setCallbacks(spoken, spoken);
    if (actions.updateAllBusy(keys)) button->setInterceptsMouseClicks(false, false);
    return button;
}

}  // namespace torva::nexory::ui

// The usage question over the shell and the three privacy switches, whose
// switching off is followed by a short explanation.
#include "app/shell/shell.h"

#include "app/look/text_lookup.h"
#include "app/reports/usage/usage_question_screen.h"

namespace torva::nexory::ui {
namespace {

constexpr int privacyToastMs = 5500;
constexpr float privacyToastSize = 14.0f;

}  // namespace

void Shell::askUsage(bool large, std::vector<UsageQuestionPlugin> plugins, std::function<void(bool)> answer,
                     std::function<void()> privacyLink) {
    // One question at a time: a second call while one is open returns without ever calling its
    // answer.
    if (usageQuestion != nullptr || !parts.usageQuestion)
        return;
    closePublicView(false);
    // The generation tells whether the visible toast is the privacy one; a toast shown since for
    // something else stays.
    if (toast.isVisible() && toast.generation() == privacyToastId)
        toast.setVisible(false);

    juce::Component::SafePointer<Shell> self(this);
    // The screen is known only once made; the wrapper reads it from here.
    auto made = std::make_shared<juce::Component::SafePointer<juce::Component>>();
    auto wrapped = [self, made, answer = std::move(answer)](bool yes) {
        if (self == nullptr)
            return;
        if (answer)
            answer(yes);
        const auto asked = *made;
        // Posted because usageAnswered destroys the screen, which may still be running the code
        // that called this wrapper.
        juce::MessageManager::callAsync([self, asked, yes] {
            if (self != nullptr)
                self->usageAnswered(asked, yes);
        });
    };
    usageQuestion = parts.usageQuestion(large, std::move(plugins), pictures, std::move(wrapped),
                                        std::move(privacyLink));
    // Without a screen, made stays empty and nothing is laid out, so the shell looks as before.
    if (usageQuestion == nullptr)
        return;
    *made = usageQuestion.get();
    addAndMakeVisible(*usageQuestion);
    updateMigrationView();
    resized();
    usageQuestion->toFront(true);
    usageQuestion->grabKeyboardFocus();
}

void Shell::answerUsageQuestion(bool yes) {
    if (auto* screen = dynamic_cast<UsageQuestionScreen*>(usageQuestion.get()))
        screen->answer(yes);
}

void Shell::usageAnswered(juce::Component::SafePointer<juce::Component> screenAnswered, bool yes) {
    // Drops a late or repeated answer: the first one destroyed its screen, which empties the safe
    // pointer, and a newer question must not be closed by an older one's answer.
    if (screenAnswered == nullptr || screenAnswered.getComponent() != usageQuestion.get())
        return;
    usageQuestion.reset();
    updateMigrationView();
    repaint();
    if (page == Page::help && pageArgument.isEmpty())
        refreshPage();
    if (!yes && isVisible())
        privacyToast(Privacy::fastSupport);
}

// Reports is the fallback text. Switching off improve while supportOn says support is still on
// shows the wording for that case instead.
void Shell::privacyToast(Privacy which) {
    Text message = Text::prefReportsOff;
    if (which == Privacy::fastSupport)
        message = Text::prefSupportOff;
    else if (which == Privacy::improve)
        message = actions.supportOn && actions.supportOn() ? Text::prefSupportStillOn : Text::prefImproveOff;
    // Both values are kept so that later code can recognise this toast and the switch it speaks
    // of.
    privacyToastId = toast.show(text(message), privacyToastMs, privacyToastSize);
    lastPrivacyToast = which;
    placeToast();
}

// Getter and setter are left untouched unless the item offers both. The setter holds its own copy
// of the item and a safe pointer, so it still sets the value after the shell is gone.
void Shell::bindPrivacy(Shell& shell, const LoginItem& item, Privacy which, std::function<bool()>& getter,
                        std::function<void(bool)>& setter) {
    if (!item.get || !item.set)
        return;
    getter = item.get;
    juce::Component::SafePointer<Shell> self(&shell);
    setter = [self, item, which](bool on) {
        const bool before = item.get();
        item.set(on);
        // No toast when nothing changed or the new value did not take: with before true and on
        // false, get() must now return false to go further. Switching back on then hides only the
        // toast of the same switch.
        if (before == on || item.get() != on || self == nullptr)
            return;
        if (!on)
            self->privacyToast(which);
        else if (self->toast.isVisible() && self->toast.generation() == self->privacyToastId &&
                 self->lastPrivacyToast == which)
            self->toast.setVisible(false);
    };
}

}  // namespace torva::nexory::ui

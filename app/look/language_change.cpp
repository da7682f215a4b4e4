/*
 * Holds both hooks in function-local statics, built on first call, and looks the change hook up
 * when the posted message runs, not when it is posted.
 */
#include "app/look/language_change.h"

#include <juce_events/juce_events.h>

namespace torva::nexory::appearance {

std::function<void(Language)>& languageChangedHook() {
    static std::function<void(Language)> hook;
    return hook;
}

std::function<void(Language)>& languageHook() {
    static std::function<void(Language)> hook;
    return hook;
}

void postLanguageChange(Language language) {
    juce::MessageManager::callAsync([language] {
        if (const auto& hook = languageChangedHook()) hook(language);
    });
}

}  // namespace torva::nexory::appearance

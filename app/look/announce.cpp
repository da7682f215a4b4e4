/*
 * Posts a text to screen readers at medium priority, then passes it to one shared, replaceable
 * listener, which is empty until set.
 */
#include "app/look/announce.h"

namespace torva::nexory::ui {

void announce(const juce::String& text) {
    juce::AccessibilityHandler::postAnnouncement(text, juce::AccessibilityHandler::AnnouncementPriority::medium);
    if (auto& listener = announcementListener())
        listener(text);
}

std::function<void(const juce::String&)>& announcementListener() {
    static std::function<void(const juce::String&)> listener;
    return listener;
}

}  // namespace torva::nexory::ui

#pragma once
// The notices of the bell and the home page: which ones a session holds and
// what their buttons do.
#include <vector>

#include <juce_core/juce_core.h>

#include "app/actions/notice.h"

namespace torva::nexory::ui {

struct Session;
struct Actions;

// The notices of a session, in the order the bell shows them.
std::vector<Notice> collectNotices(const Session& session);

// Carries out what the notice offers; `grouped` for updates started from a
// group of updates (the page stays).
void runAction(const Notice& notice, Actions& actions, bool grouped);

struct AppUpdateTexts {
    juce::String title, detail, note;
};
// The bell's texts for the application's own update message.
AppUpdateTexts appUpdateTexts(const juce::String& message, bool hasLink);

}  // namespace torva::nexory::ui

#pragma once
// One notice of the bell and the home page: something the application asks
// the user to act on.
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory::ui {

struct Session;
struct Actions;

struct Notice {
    enum Kind : int {
        update = 2,
        notifications = 4,
        appUpdate = 5,
        restored = 6,
        reply = 7,
        migrationWaiting = 8,
        pluginsMoved = 9,
        dawOpen = 10,
    };

    int kind = 0;
    juce::String key;      // product key, thread id or restored entry's identity
    juce::String title;
    juce::String picture;  // a product's "coverPath"
    juce::String detail;
    juce::String action;   // the button's text; empty: no button
    juce::String from;     // the installed version, or the address the action opens
    juce::String to;
    bool flag = false;
    bool incomplete = false;
    juce::String note;
};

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

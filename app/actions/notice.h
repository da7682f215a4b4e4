#pragma once
// One notice of the bell and the home page: something the application asks
// the user to act on. The shell collects them; pages and their update
// buttons show them.
#include <juce_core/juce_core.h>

namespace torva::nexory::ui {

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

}  // namespace torva::nexory::ui

#pragma once
// The controls the support pages share through the page actions: the inbox
// they show, their text editors, the pages to go back to from the write page
// and the thread opened last.
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/actions/page.h"

namespace torva::nexory::inbox {
class Inbox;
}

namespace torva::nexory::ui {

struct SupportUi {
    inbox::Inbox* inbox = nullptr;
    std::vector<juce::Component::SafePointer<juce::TextEditor>> editors;
    std::vector<std::pair<Page, juce::String>> backStack;
    juce::String openedThread;
};

}  // namespace torva::nexory::ui

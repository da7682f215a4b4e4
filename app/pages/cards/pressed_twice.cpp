/*
 * Keeps the latest press time of each key in one map for the whole process and compares the next
 * press of that key with it.
 */
#include "app/pages/cards/pressed_twice.h"

#include <map>

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

bool pressedTwice(const juce::String& key, double nowMs) {
    static std::map<juce::String, double> lastPress;
    const auto found = lastPress.find(key);
    const bool twice = found != lastPress.end() && nowMs >= found->second &&
                       nowMs - found->second < juce::MouseEvent::getDoubleClickTimeout();
    lastPress[key] = nowMs;
    return twice;
}

}  // namespace torva::nexory::ui

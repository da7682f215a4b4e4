#pragma once
// One plug-in shown on the usage question.
#include <juce_core/juce_core.h>

namespace torva::nexory::ui {

struct UsageQuestionPlugin {
    juce::String name;       // the row's title: the product as the shell's list names it
    juce::String creator;    // shown upper-cased under it; may be empty
    juce::String coverPath;  // the catalogue's cover picture path
};

}  // namespace torva::nexory::ui

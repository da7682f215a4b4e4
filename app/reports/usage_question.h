#pragma once
// One plug-in shown on the usage question.
#include <juce_core/juce_core.h>

namespace torva::nexory::ui {

struct UsageQuestionPlugin {
    juce::String name;           // the product's name
    juce::String catalogueName;  // its catalogue field "name"
    juce::String coverPath;
};

}  // namespace torva::nexory::ui

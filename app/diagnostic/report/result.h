#pragma once
// What one diagnostic run gives back.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/diagnostic/advice/client_advice.h"

namespace torva::nexory::diagnostic {

struct Result {
    std::vector<ClientAdvice> clientAdvice;
    bool incomplete = false;  // a main section has a missing part, or the run failed
    std::vector<DawChoice> dawChoices;
    juce::var report;         // the prepared report (main variant)
    juce::String textFr;
    juce::String textEn;
    juce::String adviceFr;
    juce::String adviceEn;
    juce::String otherBrandsFr;
    juce::String json;
    juce::String fileNamesTextFr;  // the variant prepared with file names kept
    juce::String fileNamesTextEn;
    juce::String fileNamesJson;
    // Renders a variant again with the client's DAW: (text in the language,
    // 0 French or 1 English; JSON).
    std::function<std::pair<juce::String, juce::String>(bool withFileNames, const std::string& inDaw, int language)>
        render;
    int totalMs = 0;
    bool cancelled = false;
};

}  // namespace torva::nexory::diagnostic

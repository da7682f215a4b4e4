#pragma once
// The user's chosen install folders (VST3, VST2 and CLAP), kept by the shell
// and stored in "install-folders.json", and what the preferences show of them.
#include <map>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory {

namespace folders {

// Formats with a folder of their own, in the order they are listed.
inline constexpr const char* choosable[] = {"vst3", "vst2", "clap"};

struct Settings {
    bool enabled = false;  // chosen folders are used
    // Format -> folder as the user picked it; kept while switched off.
    std::map<juce::String, juce::String> folders;
};

}  // namespace folders

namespace ui {

struct FoldersView {
    struct Row {
        juce::String format;
        juce::String folder;  // the folder in use
        bool usual = false;
        bool refused = false;
        bool remind = false;
        int toMove = 0;
    };
    bool chosenOn = false;
    std::vector<Row> rows;
};

}  // namespace ui
}  // namespace torva::nexory

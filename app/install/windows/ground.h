#pragma once
// The facts of this PC for one install or one look without change: the
// chosen and usual folders of each format, where copies may lie, the
// account's reserve, how to ask the updater service, how to judge a folder,
// whether a DAW may hold a plug-in and where the former editions live. Each
// behaviour is a replaceable function with a working default.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/install/found_place.h"
#include "app/install/plugin_placement.h"
#include "app/install/service_records.h"
#include "app/store/folders/folder_settings.h"
#include "app/store/folders/folder_verdicts.h"
#include "common/legacy/legacy_places.h"
#include "common/plugins/plugin_format.h"

namespace torva::nexory {

struct GroundPlace {
    std::string formats;  // format ids separated by single spaces
    std::string folder;   // Windows form
    std::string scope;    // "account", "chosen" or "found"
    std::string label;    // "standard", "chosen" or the source word of a found place
};

// Takes the format's row, the target folder, whether the service places it,
// whether it goes straight into a chosen folder, the binary and whether it is
// the way back to an older build; returns the placement's answer text.
using Placement = std::function<std::string(const plugins::PluginFormat& format, const std::string& folder,
                                            bool viaService, bool intoFolder, const updates::PluginBinary& binary,
                                            bool older)>;

// Each placing's grant asked and its request written in turn, then one run
// of the service for all of them; one answer per placing, in order.
using PlacementTogether = std::function<std::vector<PlacingAnswer>(const std::vector<Placing>& placings)>;

struct Ground {
    Ground();

    // The usual folders of a format with their labels ("usual" first).
    std::function<legacywin::LabelledFolders(std::string_view format)> usualFolderList;
    // The folder lies where only the updater service writes.
    std::function<bool(std::string_view folder)> isServiceFolder;
    std::map<std::string, std::string> chosenFolders;  // format id -> chosen folder in force
    // The verdict on a folder, without the write probe.
    std::function<folders::Verdict(std::string_view folder)> folderVerdict;
    std::vector<GroundPlace> places;
    std::string reserveFolder;  // empty: no reserve can be made
    std::string dataFolder;     // the per-user data folder; empty: journalling is off
    // Asks the updater service one request and returns its answer.
    std::function<std::string(const std::string& requestName)> serviceCallback;
    // The question put to the service before anything moves.
    std::function<ServiceSeen(bool moves)> serviceQuestion;
    Placement placement;
    // Empty: every format is placed alone.
    PlacementTogether placementTogether;
    legacywin::Places formerPlaces;
    std::function<bool()> dawTest;
    juce::StringArray* notes = nullptr;  // not owned; the targets step adds its refusal lines there
};

// The Ground of this PC from the folder settings, the per-user data folder
// (Windows form) and the places the places scan found.
Ground groundOfThisPc(const folders::Settings& settings, const std::string& dataFolder,
                      const std::vector<FoundPlace>& found);

}  // namespace torva::nexory

#pragma once
// Whether a product's build is on this computer: the snapshot of the maker's
// plug-in copies found here, and the install state a build has against it.
// Computed on demand from the session; nothing is stored.
#include <map>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/store/formats/builds.h"
#include "app/store/formats/format_settings.h"

namespace torva::nexory {

// The text before the last "\" or "/"; empty when it has neither.
juce::String folderPartOf(const juce::String& path);

}  // namespace torva::nexory

namespace torva::nexory::ui {

struct InstalledCopy {
    juce::String productId, buildId, version;
    juce::String format;  // "vst3", "aax", "clap", "vst2"
    juce::String path;    // the plug-in file or bundle
    juce::String detail;
    bool placed = false;    // placed by this system's installer in a folder it manages
    bool excluded = false;  // listed, but never an installation of the product
    bool damaged = false;   // its identity reads, but its signature no longer checks
    bool operator==(const InstalledCopy&) const = default;
};

struct Installed {
    std::vector<InstalledCopy> copies;
    bool known = false;  // the engine has looked; until then every state is 0
    int revision = 0;
    juce::StringArray excludedFormats;
    formats::Settings formats;
    std::map<juce::String, juce::String> chosenFolders;  // format -> folder

    // A copy of the product that is placed and not excluded.
    bool hasCopy(const juce::String& productId) const;
};

struct InstallState {
    // 0 unknown, 1 not installed, 2 current, 3 older version installed,
    // 4 partly installed, 5 newer version installed, 6 another build of the
    // same version, or conflicting copies.
    int state = 0;
    juce::String installedVersion;    // highest among the counted copies
    juce::String oldestOlderVersion;  // lowest among counted copies older than the build
    bool onlyForeign = false;         // counted copies, none of them placed
    bool someExcluded = false;
    bool noWantedFormat = false;
    juce::StringArray missing;       // wanted formats of the build without a copy
    juce::StringArray buildFormats;
    juce::StringArray keptUnticked;  // installed although not wanted (when nothing is wanted)
    std::vector<InstalledCopy> conflicts;
    bool conflictOnly = false;  // state 6 only because of conflicts
};

struct VersionOrder {
    int order = 0;  // -1, 0, 1
    bool valid = false;
};

// Equal texts are equal; otherwise both are cut at their first "+" and must
// be 1 to 6 dot-separated numbers of 1 to 8 digits; the shorter is padded
// with zeros.
VersionOrder orderVersions(const juce::String& a, const juce::String& b);

// Two folder paths name the same folder. Windows paths are compared by their
// parts, ignoring case and the separator used; other texts once "\" became
// "/" and trailing separators are gone.
bool sameFolder(const juce::String& a, const juce::String& b);

// Of a build read from its descriptor; no build counts as one without artifacts.
InstallState installState(const Installed& installed, const catalogue::Build& build);
InstallState installState(const Installed& installed, const juce::var& descriptor);

// Copies a host could load beside the one in the chosen folder of a format.
std::vector<InstalledCopy> conflictingCopies(const Installed& installed, const catalogue::Build& build);

}  // namespace torva::nexory::ui

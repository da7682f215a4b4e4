#pragma once
// Taking a product's plug-in files off this computer: the account's own
// folders by the application, the system's program folders by the updater
// service under remove grants. Removed files go to a stamped entry of a
// removed store, never straight to deletion. Blocks the calling thread.
#include <string>

#include <juce_core/juce_core.h>

#include "app/store/folders/folder_settings.h"
#include "common/plugins/plugin_format.h"

namespace torva::nexory {

// What one uninstall has seen of its removals' answers.
struct RemovalRun {
    bool removed = false;         // some removal moved files
    bool held = false;            // a file could not be moved: a DAW holds it
    bool partialFailure = false;  // the service part failed after something was removed

    // Records the answer ("removed <n>[ partial]", "rejected busy", ...).
    void note(const std::string& answer);
};

// "<LocalAppData>\TORVA\Nexory\Removed"; throws the uninstall failure text
// when the folder is unknown.
std::string accountRemovedFolder();

// Moves the product's files of one format out of a folder of the account's
// own into the entry folder (a new stamped one of the store when empty).
// "rejected folder" for an empty folder, one that is not a chain of real
// folders, or one inside the system's program folders.
std::string removeInFolder(const std::string& productId, const plugins::PluginFormat& format,
                           const std::string& folder, const std::string& removedStore, bool edition,
                           const std::string& entryFolder);

struct UninstallEnd {
    juce::String text;
    bool ok = false;
    bool dawRetry = false;  // held: the same uninstall once no DAW runs
};

// The three passes of an uninstall (account, chosen folders, service) and
// its outcome; `formats` empty: every format of the product. Throws the
// user's text when nothing could be done.
UninstallEnd uninstallPasses(const std::string& productId, const juce::StringArray& formats,
                             const folders::Settings& settings);

// One uninstall gesture; the code is written when not 0.
void uninstallGesture(const std::string& productId, const juce::StringArray& formats, const std::string& step,
                      const std::string& result, const std::string& detail, int code);

}  // namespace torva::nexory

#pragma once
// What the plug-in installer's current or last operation is doing. The
// installer publishes it under its lock; the shell and the pages read copies.
#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/actions/replace_copy.h"

namespace torva::nexory {

struct InstallProgress {
    juce::String subject;  // product id, "formats" or "folders"
    juce::String text;     // the French sentence shown to the user
    std::int32_t percent = 0;
    bool busy = false;
    bool succeeded = false;
    std::int32_t index = 0;  // item under way in an operation over several items
    std::int32_t count = 0;
    bool uninstalling = false;
    bool dawRetry = false;  // a DAW held a file: the operation may be done again once it closed
    juce::String heldBy;    // a move held by a DAW: the product whose copy it held
    juce::String detail;    // reason of a blocked installation
    std::vector<replace::Copy> unknown;  // copies waiting for the user's answer
    std::vector<replace::Note> notes;
    juce::String folder;
    bool everythingPutBack = true;
    juce::String step;
    std::int32_t code = 0;
    juce::String from;
    juce::String operation;  // token of the operation, unique per install
    bool migration = false;
    bool wayBack = false;
    bool formerBetas = false;
    bool reopenDaw = false;
    // A finished install's own account of what it placed: the formats and
    // the build, which the pages show before the inventory confirms them.
    juce::StringArray placedFormats;
    juce::String placedBuild, placedVersion;
    // A download under way has received nothing for a while (a fifth of its
    // stall limit): said on the row before the limit ends it.
    bool stalled = false;
};

}  // namespace torva::nexory

#pragma once
// The installed plug-ins as a usage tick carries them, from the session's
// installed copies and its catalogue.
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/reports/usage/usage_batch.h"
#include "app/store/catalogue/session.h"

namespace torva::nexory::usage {

// Lower-cased without spaces: "audiounit" and "component" give "au", "vst"
// gives "vst2"; the five usage format names stay; anything else is empty.
std::string usageFormatName(const juce::String& format);

// One entry per counted copy with a product, in the session's order. A copy
// is "user" when it lies in the user's own profile folder; "coarse" when its
// version is not the catalogue's published one (a beta, a chosen beta, a
// preparation, or newer than the catalogue's).
std::vector<InventoryEntry> inventory(const ui::Session& session, const juce::String& profileFolder);

}  // namespace torva::nexory::usage

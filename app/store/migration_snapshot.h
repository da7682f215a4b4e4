#pragma once
// What the session keeps of the migration engine's state: the engine fills
// it, the catalogue model only asks which products the migration handles.
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory::migration {

struct Snapshot {
    // 0 none, 2 ready, 3 and 5 busy, 4 service missing, 6 done, 7 failed,
    // 8 failed and not restored.
    int state = 0;
    // Names of the products the migration handles.
    juce::StringArray products;
};

}  // namespace torva::nexory::migration

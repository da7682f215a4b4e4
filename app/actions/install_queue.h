#pragma once
// The shell's queue of plug-in installs, as pages see it: product ids in
// order, the first one runs first.
#include <juce_core/juce_core.h>

namespace torva::nexory {

struct InstallQueue {
    juce::StringArray products;  // each id at most once; the first is the head
    int added = 0;               // entries added since the queue was last empty, less those taken back
    int done = 0;                // entries that ended while the queue ran
    bool headUnderWay = false;   // the head was handed to the installer and has not ended

    bool add(const juce::String& id) {
        if (id.isEmpty() || products.contains(id)) return false;
        products.add(id);
        ++added;
        return true;
    }

    // In the queue and not the head under way.
    bool waiting(const juce::String& id) const {
        if (!products.contains(id)) return false;
        return !(headUnderWay && !products.isEmpty() && products[0] == id);
    }

    bool withdraw(const juce::String& id) {
        if (!waiting(id)) return false;
        products.removeString(id);
        --added;
        if (products.isEmpty()) {
            added = 0;
            done = 0;
            headUnderWay = false;
        }
        return true;
    }
};

}  // namespace torva::nexory

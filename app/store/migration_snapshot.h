#pragma once
// What the session keeps of the migration engine's state: the engine fills
// it; the catalogue model asks which products the migration handles, the
// shell and the bell read its state, items and lists.
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory::migration {

struct Snapshot {
    // 0 none, 2 ready, 3 and 5 busy, 4 service missing, 6 done, 7 failed,
    // 8 failed and not restored.
    int state = 0;
    int cause = 0;  // with state 4, 8 asks for the application to be reinstalled
    int count = 0;  // the engine's count of former copies it still has to handle
    // Names of the products the migration handles.
    juce::StringArray products;

    struct Item {
        juce::String identity;  // the former edition's identity text
        juce::String product;   // the product it becomes
        bool done = false;
        bool failed = false;
        int step = 0;  // 0 waiting, 3 skipped

        bool waiting() const { return step == 0 && !done; }
    };
    std::vector<Item> items;

    // Former editions put back, offered for a new try.
    struct Restored {
        juce::String identity;
        juce::String productId;
        bool retry = false;
    };
    std::vector<Restored> restored;

    // Products whose former edition can be put back, and until when
    // (milliseconds since 1970).
    struct Restorable {
        juce::String productId;
        bool canRestore = false;
        juce::int64 until = 0;
    };
    std::vector<Restorable> restorables;

    // Copies in versions nobody recognises, waiting for their question.
    struct UnknownCopy {
        juce::String name, format, folder, fileName;
        bool beta = false;
    };
    std::vector<UnknownCopy> unknown;

    bool busy() const { return state == 3 || state == 5; }
};

}  // namespace torva::nexory::migration

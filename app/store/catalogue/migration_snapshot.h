#pragma once
// What the session keeps of the migration engine's state: the engine fills
// it; the catalogue model asks which products the migration handles, the
// shell and the bell read its state, items and lists.
#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory::migration {

// 0 waiting, 1 running, 2 done, 4 failed, 5 kept-by-answer.
enum class StepState { waiting = 0, running = 1, done = 2, failed = 4, keptByAnswer = 5 };

struct Snapshot {
    // 0 checking, 1 nothing, 2 found, 3 waitingForDaw, 5 running, 4 service
    // missing, 6 done, 7 failed, 8 failed and not everything put back.
    int state = 0;
    std::uint32_t revision = 0;  // one more on every change the engine makes
    int cause = 0;  // with state 4, 8 asks for the application to be reinstalled
    int count = 0;  // the items still ready to migrate (status 0)
    // Names of the products the migration handles.
    juce::StringArray products;

    struct ItemCopy {
        juce::String format, version, folder;
        bool computer = false;  // in a computer-wide place
    };
    struct Item {
        juce::String identity;  // the former edition's identifier ("sonwick-beta")
        juce::String product;   // the current product it becomes ("Sonwick")
        // From the rows of the running or last migration.
        bool done = false;
        bool failed = false;
        int step = 0;  // 0 waiting, 3 skipped
        bool beta = false;
        // 0 ready; 2 put back after its last install, its retry card not acted on.
        int status = 0;
        juce::String version;  // the current edition's, from the delivery
        std::vector<ItemCopy> copies;

        bool waiting() const { return step == 0 && !done; }
    };
    std::vector<Item> items;
    bool betasFound = false;

    struct Step {
        juce::String product;  // former identifier
        juce::String name;     // current product name
        StepState state = StepState::waiting;
        juce::String format, reason;
    };
    std::vector<Step> steps;
    int progress = 0;
    int failureStage = 0;  // installer stage numbers: 2 install, 3 aside, 4 service, 5 programs, 7 internal
    juce::String detail;
    int failuresInARow = 0;

    // Former editions put back, offered for a new try (the retry cards).
    struct Restored {
        juce::String identity;
        juce::String productId;  // the current product's name
        bool retry = false;
        std::int64_t restoredAt = 0;  // ms since 1970
        bool due = false;             // seven days old or more
    };
    std::vector<Restored> restored;

    // Products whose former edition is set aside and may be put back.
    struct Restorable {
        juce::String productId;  // the former edition's identifier
        bool canRestore = false;
        juce::int64 until = 0;  // ms since 1970: 30 days after it was set aside
        juce::String name;      // the current product's
        bool beta = false;
        juce::StringArray formats;
        juce::int64 asideSince = 0;  // ms since 1970
    };
    std::vector<Restorable> restorables;

    // Copies in versions nobody recognises, waiting for their question.
    struct UnknownCopy {
        juce::String name, format, folder, fileName;
        bool beta = false;
    };
    std::vector<UnknownCopy> unknown;

    juce::String restoreProduct;
    bool restoreFinished = false;
    struct FormatResult {
        juce::String format;
        // 0 back; 1 not back, current kept; 2 not back, current gone; 3 the
        // former edition had no such format: the current one stays.
        int result = 0;
    };
    std::vector<FormatResult> restoreFormats;
    juce::Time keptUntil;

    bool busy() const { return state == 3 || state == 5; }
};

// "checking", "nothing", ... "failedUnrestored"; "unknown" outside 0..8.
const char* stateName(int state);
// "waiting", "running", "done", "failed", "kept-by-answer".
const char* stepWord(StepState state);

}  // namespace torva::nexory::migration

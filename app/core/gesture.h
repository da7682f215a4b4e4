#pragma once
// One record of what the user did and how it ended, for the gesture journal.
// Subsystems fill the texts they know and call write(); the journal that
// keeps "gestures.jsonl" installs itself in the hook at start-up, and until
// it does the record is dropped, as the journal drops records before its
// folder is set.
#include <functional>
#include <string>

namespace torva::nexory {

struct Gesture {
    std::string kind, from, product, version, formats, place, path, result, cause, step, detail;
    int code = 0;

    // Never fails towards the caller.
    void write() const;
};

// The process-wide slot the journal fills; empty: records are dropped.
std::function<void(const Gesture&)>& gestureHook();

}  // namespace torva::nexory

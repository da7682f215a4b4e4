#pragma once
// What every section body receives: the run's environment, shared by all
// section threads, and its own section of the report.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/diagnostic/base/options.h"
#include "app/diagnostic/base/places.h"

namespace torva::nexory::diagnostic {

using SteadyTime = std::chrono::steady_clock::time_point;
using SteadyClock = std::function<SteadyTime()>;

struct Env : platform::Places {
    Options options;
    bool sinceMode = false;     // the system-log reader outside a run
    std::int64_t since = 0;     // seconds since 1970, with sinceMode
    std::atomic<bool> stop{false};
    SteadyTime deadline = SteadyTime::max();  // outside a run nothing expires
    std::mutex lock;            // guards ownPluginNames
    std::vector<std::string> ownPluginNames;
    std::atomic<bool> ownNamesReady{false};
    SteadyClock clock;          // the steady clock; empty reads the real one

    SteadyTime now() const { return clock ? clock() : std::chrono::steady_clock::now(); }
    // The run stopped waiting, or the deadline has passed: end early.
    bool expired() const { return stop.load() || now() > deadline; }
};

struct Section {
    std::mutex lock;
    juce::var data{new juce::DynamicObject()};

    // Both take the lock. set replaces a value in its place; add appends to
    // the list `name`, making it first when it is not a list.
    void set(const char* name, const juce::var& value);
    void add(const char* name, const juce::var& item);
};

using SectionBody = std::function<void(Env&, Section&)>;

}  // namespace torva::nexory::diagnostic

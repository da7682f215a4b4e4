#pragma once
// Runs of the diagnostic with bodies, clock and thread starter of the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "app/diagnostic/report/run.h"

namespace diagnostic_tests {

namespace d = torva::nexory::diagnostic;

// A steady clock the test moves: the run's budgets and deadline pass when
// the test says so, never by waiting.
class TestClock {
public:
    d::SteadyTime now() const { return base_ + std::chrono::milliseconds(offsetMs_.load()); }
    void advanceTo(int ms) { offsetMs_ = ms; }
    d::SteadyTime base() const { return base_; }
    d::SteadyClock function() {
        return [this] { return now(); };
    }

private:
    d::SteadyTime base_ = std::chrono::steady_clock::now();
    std::atomic<int> offsetMs_{0};
};

// A door a body waits behind until the test opens it.
class Door {
public:
    void open() {
        {
            const std::lock_guard guard(lock_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Names of the sections whose threads have finished, as progress reports them.
class Finished {
public:
    std::function<void(const char*)> progress() {
        return [this](const char* name) {
            const std::lock_guard guard(lock_);
            names_.insert(name);
        };
    }
    std::set<std::string> names() {
        const std::lock_guard guard(lock_);
        return names_;
    }
    // Waits (bounded) until `count` sections have finished.
    bool waitFor(std::size_t count) {
        for (int i = 0; i < 500; ++i) {
            if (names().size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::mutex lock_;
    std::set<std::string> names_;
};

// Every section thread of every run has ended (bounded wait).
inline bool sectionThreadsEnded() {
    for (int i = 0; i < 500; ++i) {
        if (d::sectionThreadsRunning() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

inline d::SectionBody writes(const char* key, juce::var value) {
    return [key, value](d::Env&, d::Section& section) { section.set(key, value); };
}

// Parts whose nine bodies each write one fact.
inline d::RunParts quickParts() {
    d::RunParts parts;
    parts.computer = writes("cores", 8);
    parts.network = writes("healthy", true);
    parts.nexory = writes("version", "1.0.64");
    parts.daws = writes("count", 2);
    parts.plugins = writes("total", 3);
    parts.crashes = writes("counted", 0);
    parts.dawLogs = writes("files", 1);
    parts.audio = writes("sampleRate", 48000);
    parts.systemLog = writes("events", 0);
    return parts;
}

}  // namespace diagnostic_tests

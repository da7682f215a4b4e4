#pragma once
// One UTC day of usage counters, the table of days the running process
// counts into, the rules by which application events raise them, their
// stored JSON form and the text of one day inside a day batch.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <juce_core/juce_core.h>

namespace torva::nexory::usage {

inline constexpr std::size_t maxPluginEntries = 128;

struct PluginKey {
    std::string product, version, format, host;
    auto operator<=>(const PluginKey&) const = default;
};

struct PluginUse {
    std::int64_t opens = 0;
    std::int64_t seconds = 0;
};

struct ActionTotals {
    std::int64_t count = 0;
    std::int64_t msTotal = 0;
};

struct Day {
    std::int64_t launches = 0;
    std::int64_t secondsVisible = 0;
    std::int64_t secondsRunning = 0;
    std::int64_t agentOffline = 0;
    bool fromLog = false;
    bool fromAgent = false;
    std::map<std::string, std::int64_t> screens;
    std::map<std::pair<std::string, std::string>, ActionTotals> actions;  // (action, outcome)
    std::map<PluginKey, PluginUse> plugins;                             // at most 128

    // Sums another day into this one; plug-in keys past the 128th are dropped.
    void add(const Day& other);
    // The counters of the key, a zero entry inserted while there is room;
    // null once the day holds 128 other keys.
    PluginUse* pluginEntry(const PluginKey& key);
    // No counter above 0 and no screen, action or plug-in entry.
    bool empty() const;
    // "agent" when the agent's counts and not the log made it, else "log".
    std::string counting() const;
};

using Days = std::map<std::string, Day>;

// The vocabularies, compared byte for byte.
bool isScreenName(std::string_view name);
bool isActionName(std::string_view name);
bool actionOutcome(std::string_view outcome);
// Product, version (possibly empty), format (possibly empty), host key.
bool isPluginKey(const PluginKey& key);

// The days the running process counted and has not handed on yet. Every
// rule locks it for its own addition only.
class DayTable {
public:
    Days take();
    void clear();
    void putBack(Days&& days);
    bool empty() const;  // a seam only tests use
    // Adds to the day of the instant (UTC seconds).
    void launch(std::int64_t now);
    void minute(std::int64_t now, bool visible);
    void screen(std::string_view name, std::int64_t now);
    void action(std::string_view name, std::string_view outcome, std::int64_t ms, std::int64_t now);
    // A copy, for tests and checks.
    Days snapshot() const;

private:
    mutable std::mutex mutex_;
    Days days_;
};

// Stored form: lenient and additive on reading, never failing.
juce::var writeDay(const Day& day);
Day parseDay(const juce::var& value);
juce::var writeDays(const Days& days);
Days parseDays(const juce::var& value);

// The day inside a batch: compact JSON built by hand, numbers clamped;
// nothing when the key is not a valid day key.
std::optional<std::string> dayJson(const std::string& key, const Day& day);
// A text between double quotes, unescaped: only checked texts reach it.
std::string quoted(std::string_view text);
std::string clampedNumber(std::int64_t value, std::int64_t max);

// Sums that stop at the 64-bit range rather than wrap.
std::int64_t addCounts(std::int64_t a, std::int64_t b);

}  // namespace torva::nexory::usage

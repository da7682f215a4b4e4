#pragma once
// The line-level readers behind the logs of the report: DAW logs filtered
// and grouped by shape, program logs with repeated lines folded, and the
// agent's log summed up by request; and the date arithmetic the crash
// readers and the advice use. Texts are any bytes; tests are on bytes,
// letters folded in ASCII only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory::diagnostic {

struct LogScanSettings {
    std::vector<std::string> names;  // file names of the maker's plug-ins found here
    std::size_t maxLines = 0;
    std::size_t maxBytes = 0;        // counting one extra byte per line
    int maxDays = 0;
    std::string today;               // "%Y-%m-%d"
};

// One shape of DAW log lines (their digit runs made "#").
struct LineGroup {
    std::string text;      // the message of the first line
    std::string lastAt;    // time stamp of the latest line, at most 19 bytes
    std::int32_t count = 0;
    std::int64_t order = 0;  // sequence number of the latest line
    bool ours = false;
};
using LineGroups = std::map<std::string, LineGroup>;

// What folding the lines of one program log keeps between lines.
struct RepeatState {
    bool fold = false;
    std::vector<std::string> lines;
    std::string previousKey;
    std::int32_t count = 0;
    std::int64_t smallest = -1;
    std::int64_t largest = -1;
};

struct AgentLogEntry {
    std::string at, type, role, status, code, reason, product, ms;
};

struct RefusalGroup {
    std::int32_t count = 0;
    AgentLogEntry latest;
};

struct AgentLogTallies {
    std::map<std::string, AgentLogEntry> lastReplies;  // by type, role and product
    std::map<std::string, RefusalGroup> refusals;      // by type, role, status, code, reason and product
};

// Four digits, "-" or "_", two digits, "-" or "_", two digits.
bool startsWithDate(std::string_view text);
// A day count of the proleptic Gregorian calendar (only differences mean
// anything); absent unless the text starts with a date of month 1-12 and
// day 1-31.
std::optional<std::int32_t> dayNumber(std::string_view text);
// Days from `first` to `second`, negative when the second is earlier.
std::optional<std::int32_t> daysBetween(std::string_view first, std::string_view second);

// The number of the line's first " ms=" part (1 to 9 digits, then a space
// or the end), removed from the line; -1, the line unchanged, otherwise.
std::int64_t takeMs(std::string& line);

// Records one DAW log line in its shape's group, unless it is noise,
// private or too old; false once 4000 shapes are held (the scan stops).
bool dawLogLine(const LogScanSettings& settings, LineGroups& groups, std::int64_t& counter, std::string_view line);
// Appends one program log line, or folds it into the previous one when it
// repeats it but for its " ms=" figure.
bool collapseLine(RepeatState& state, std::string_view line);
bool agentLogLine(AgentLogTallies& tallies, std::string_view line);
juce::var agentLogItem(const AgentLogEntry& entry);

// The kept DAW log lines, the maker's first, at most maxLines and maxBytes,
// oldest first.
juce::var dawLogScan(std::string_view text, const LogScanSettings& settings);
// The newest lines of a program log within maxLines and maxBytes, each cut
// to 300 bytes, repeats folded when `fold` is set.
std::vector<std::string> lastLines(std::string_view text, std::size_t maxLines, std::size_t maxBytes, bool fold);
// The agent's log with every store account's identifier masked as "[id]"
// (the "account=" field; "absent" stays): the agent serves every account
// that used the machine, and the report says nothing of theirs.
std::string withoutAccountIds(std::string_view text);
// The latest reply per request and the groups of refused requests.
void agentLogLines(std::string_view text, juce::var& lastReplies, juce::var& refusals);

}  // namespace torva::nexory::diagnostic

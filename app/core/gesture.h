#pragma once
// The gesture journal: what the user did and how it ended, one JSON object
// per line in "gestures.jsonl" of the per-user data folder, kept to 30 days
// and about 4 MB. Subsystems fill the texts they know and call write(). The
// diagnostic reads the file back, so the line format and the trimming rules
// are fixed.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory {

inline constexpr std::int64_t gestureAgeLimitMs = 2592000000;   // 30 days
inline constexpr std::size_t gestureBudgetBytes = 3932160;      // kept by a trim
inline constexpr std::uint64_t gestureTrimAboveBytes = 5242880; // a write trims above this
inline constexpr std::int64_t gestureTrimEveryMs = 3600000;     // or when the last trim is older
inline constexpr std::size_t gestureTextLimit = 600;             // characters per text member

struct Gesture {
    std::string kind, from, product, version, formats, place, path, result, cause, step, detail;
    int code = 0;

    // Appends the record (the current time as "at") and shows it to the
    // observer; never throws. Until useFolder names a folder, the journal
    // drops records.
    void write() const;
    void writeAt(std::int64_t nowMs) const;

    // The journal's folder; when not empty, the file is trimmed at once.
    static void useFolder(const std::string& folder);
    static void useFolder(const std::string& folder, std::int64_t nowMs);
};

// Sees every record written, after the journal took it; empty: none. Tests
// watch the gestures of what they drive through it.
std::function<void(const Gesture&)>& gestureHook();

// The line of a record, without its line feed.
std::string gestureLine(const Gesture& gesture, std::int64_t atMs);

// Adds key: text (user folders hidden, cut to 600 characters); nothing for
// an empty text.
void addGestureText(juce::DynamicObject& object, const char* key, const std::string& text);

// The newest lines within the budget, in file order: empty lines skipped,
// lines older than 30 days (or without a readable "at") and lines that no
// longer fit the budget counted in `removed`. The walk goes on after a line
// that did not fit, so a shorter older line may still be kept.
std::vector<std::string> keepRecentLines(const std::vector<std::string>& lines, std::int64_t nowMs, std::size_t budget,
                                         std::size_t& removed);

}  // namespace torva::nexory

#pragma once
// What the user has read of each support thread: the number of the last
// message seen, at most 100 threads, kept in "support-read.txt" under an
// owner line that names the account in hashed form.
#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory::inbox {

inline constexpr int mostMarks = 100;
inline constexpr std::int64_t largestMarksFile = 16384;
inline constexpr const char* marksFileName = "support-read.txt";

struct ReadMarks {
    struct Mark {
        juce::String id;
        std::int64_t number = 0;
    };

    bool seed = true;          // none found for this account: seed them from the first list
    std::vector<Mark> marks;   // most recently set first

    // The number of the first mark with that id, 0 when none.
    std::int64_t numberOf(const juce::String& id) const;
    // Raises the thread's mark to the number and puts it first; false when
    // it did not rise (or the id is not a thread id, or the number is
    // negative). The oldest marks go past 100.
    bool raise(const juce::String& id, std::int64_t number);
};

// Lower-case hexadecimal of the 64-bit hash (hash * 101 + code point, from
// 0) of the lower-cased account key.
juce::String marksOwner(const juce::String& accountKey);

// The file's text read for that owner: seed and no marks unless its first
// line is the owner line; malformed lines are skipped one by one.
ReadMarks readMarksText(const juce::String& text, const juce::String& owner);

// The owner line, then "id:number" per mark, each line ended by a line feed.
juce::String marksText(const juce::String& owner, const ReadMarks& marks);

}  // namespace torva::nexory::inbox

/*
 * Keeps the per-thread read numbers in memory and converts them to and from their text form. raise
 * holds the list in most-recent-first order, marksText writes it in that order, and readMarksText
 * restores it, so the limit drops the oldest marks. The owner line ties a text to one account.
 */
#include "app/support/read_marks.h"

#include "app/support/support_records.h"

#include <algorithm>

using juce::juce_wchar;

namespace torva::nexory::inbox {

std::int64_t ReadMarks::numberOf(const juce::String& id) const {
    for (const auto& mark : marks)
        if (mark.id == id) return mark.number;
    return 0;
}

bool ReadMarks::raise(const juce::String& id, std::int64_t number) {
    if (!isThreadId(id) || number < 0) return false;
    for (auto it = marks.begin(); it != marks.end(); ++it) {
        if (it->id != id) continue;
        // An equal or lower number changes nothing, not even the thread's place in the order.
        if (it->number >= number) return false;
        marks.erase(it);
        break;
    }
    marks.insert(marks.begin(), Mark{id, number});
    if (marks.size() > static_cast<std::size_t>(mostMarks)) marks.resize(static_cast<std::size_t>(mostMarks));
    return true;
}

juce::String marksOwner(const juce::String& accountKey) {
    const juce::String lower = accountKey.toLowerCase();
    std::uint64_t hash = 0;
    // Unsigned arithmetic wraps on long keys. "AB" is lower-cased and gives 97 * 101 + 98 = 9895,
    // written as 26a7.
    for (auto p = lower.getCharPointer(); !p.isEmpty();) hash = hash * 101 + static_cast<std::uint64_t>(p.getAndAdvance());
    return juce::String::toHexString(static_cast<juce::int64>(hash));
}

ReadMarks readMarksText(const juce::String& text, const juce::String& owner) {
    ReadMarks read;
    const juce::StringArray lines = juce::StringArray::fromLines(text);
    if (owner.isEmpty() || lines.isEmpty() || lines[0] != owner) return read;
    // The owner matched, so the account is not seeded again even if no usable mark follows.
    read.seed = false;
    for (int i = 1; i < lines.size() && static_cast<int>(read.marks.size()) < mostMarks; ++i) {
        const juce::String& line = lines.getReference(i);
        const int colon = line.indexOfChar(':');
        const juce::String id = colon < 0 ? line : line.substring(0, colon);
        const juce::String number = colon < 0 ? juce::String() : line.substring(colon + 1);
        // A thread's first line counts, even when its number is 0.
        const bool seen = std::any_of(read.marks.begin(), read.marks.end(), [&](const auto& mark) { return mark.id == id; });
        // A line without a colon has an empty number and is skipped here. Sixteen digits at most
        // always fit 64 bits.
        if (!isThreadId(id) || number.isEmpty() || number.length() > 16 || !number.containsOnly("0123456789") || seen)
            continue;
        read.marks.push_back({id, number.getLargeIntValue()});
    }
    return read;
}

juce::String marksText(const juce::String& owner, const ReadMarks& marks) {
    juce::String text = owner + "\n";
    for (const auto& mark : marks.marks) text << mark.id << ":" << juce::String(mark.number) << "\n";
    return text;
}

}  // namespace torva::nexory::inbox

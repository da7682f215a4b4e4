#pragma once
// Dates and times written the French or the English way, in the computer's
// local time, and two small text helpers many pages use.
#include <cstdint>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

// A time in milliseconds since 1970 UTC; 0 or less means no date (empty
// text). With `withTime`, the form of message lists ("Just now",
// "Today, 2:05 PM", "12 Mar 2024, 2:05 PM"); without, the form of lists and
// notices ("2:05 PM" for today, "Yesterday", "1er mars", "12 March 2024").
juce::String when(std::int64_t time, bool withTime);
// The same seen at `now` (milliseconds since 1970 UTC).
juce::String when(std::int64_t time, bool withTime, std::int64_t now);

// "1er mars" / "1 March": the day and the month's full name.
juce::String dateText(const juce::Time& localTime);
// The promotion form of a day and month (text promo.date).
juce::String dayMonthText(const juce::Time& localTime);

// Capitals, with the accented letters of French taken care of.
juce::String textUpper(const juce::String& text);


}  // namespace torva::nexory::ui

#pragma once
// Strict readers of the store's support answers: a value of the wrong type
// or out of range makes the whole answer unreadable unless a default is
// named; readers never throw and never give half a record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

#include "app/support/support_records.h"

namespace torva::nexory::inbox {

inline constexpr int mostThreads = 30;
inline constexpr int mostMessages = 50;
inline constexpr int mostFiles = 10;
inline constexpr std::int64_t largestMessageId = std::int64_t{1} << 53;

// The body as JSON, or void: empty, a NUL byte, more than 16 open levels,
// bytes that are not UTF-8, or no JSON text.
juce::var parseAnswer(std::string_view body);

// The answer's "code" when it is 1 to 64 characters of A-Z, 0-9 and "_",
// else "-".
std::string answerCode(std::string_view body);

// " ref " and the answer's "requestId" when that is 1 to 64 characters of
// hexadecimal digits and "-", else empty.
std::string readRequestId(std::string_view body);

std::optional<ThreadList> readThreads(std::string_view body);
std::optional<ThreadSummary> readSummary(const juce::var& element);
std::optional<Thread> readMessages(std::string_view body, const juce::String& expectedId);

// "YYYY-MM-DDTHH:MM:SSZ" in UTC as milliseconds since 1970.
std::optional<std::int64_t> readTime(const juce::var& value);

int statusOf(const juce::var& word);
int kindOf(const juce::var& word);
std::optional<int> authorOf(const juce::var& word);

// An integer member written without fraction or exponent, within the range.
std::optional<std::int64_t> readInteger(const juce::var& value, std::int64_t lowest, std::int64_t highest);

}  // namespace torva::nexory::inbox

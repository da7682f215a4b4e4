#pragma once
// The agent log's line grammar and its formatters. The desktop application
// reads the log's tail field by field, so every line follows one grammar:
// time, subject, role=, status=, authorized=, code, then optional product=,
// reason=, ms=, account= (last), at most 400 bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torva::nexory {

inline constexpr std::size_t agentLogLineLimit = 400;

// Seconds since 1970 now, from the system clock.
std::int64_t logTimeNow();

// Value rules of the fields.
std::string logCodeText(std::string_view text);     // itself when 1..64 of A-Z 0-9 _, else "-"
bool isProductToken(std::string_view text);         // 1..64, letter or digit first, then also . _ -
std::string logAccountText(std::string_view text);  // itself when 1..64 of A-Z a-z 0-9 -, else "absent"
std::string elapsedField(std::int64_t milliseconds);  // "" when negative, else decimal capped at 999999999

// An event line of one of the agent's own components (role agent,
// authorized=0, no account).
std::string agentLogLine(std::string_view subject, std::uint16_t status, std::string_view code,
                         std::int64_t secondsSince1970, std::int64_t elapsedMs, std::string_view product,
                         std::string_view reason);

// The grammar check of one line without its line feed.
bool isAgentLogLine(std::string_view line);

// The well-formed lines of a text's tail of at most `limit` bytes, starting
// at a line start, each ended by one line feed.
std::string filterLogTail(std::string_view text, std::size_t limit);

}  // namespace torva::nexory

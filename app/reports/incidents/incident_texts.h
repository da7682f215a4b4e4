#pragma once
// The small text rules the incident code shares: the event time of a crash,
// the normalised identifier of a cause, the plain-name test, the cut of a
// text to a byte budget, hexadecimal codes and the crash signature that
// merges repeated crashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/reports/incidents/incident.h"

namespace torva::nexory::incidents {

// UTC seconds of "2025-03-04 10:20:30.1234567Z" (or with "T", or a zone
// offset, or minutes only); 0 for any other text.
std::int64_t parseEventTime(const std::string& text);
// A short lower-case identifier ("StackOverflow" gives "stack-overflow");
// "unknown" when nothing usable remains.
std::string normalisedName(std::string_view text);
// 1 to 64 bytes of letters, digits, " ._()-+", never two spaces in a row.
bool plainName(std::string_view text);
// Control bytes become spaces; cut to maxBytes without splitting a character.
std::string cleanCut(std::string text, std::size_t maxBytes);
// "0x" and 1 to 8 significant lower-case hex digits; empty otherwise.
std::string hexCode(std::string_view text);
// The system libraries whose names a crash may carry as they are.
bool systemFrameFilter(const std::string& module);
// The crash part of the merge key.
std::string crashSignature(const Incident& incident);

}  // namespace torva::nexory::incidents

#pragma once
// The store's code word in an answer body ("USAGE_CONSENT_MISSING"), read
// the same way by every sender of the application. The body is read as raw
// text, not parsed: only the first "code" member counts.
#include <string>
#include <string_view>

namespace torva::nexory {

// 1 to 64 of A-Z 0-9 "_" (a longer word is cut to 64); empty when the body
// holds no such word.
std::string serverErrorCode(std::string_view body);

}  // namespace torva::nexory

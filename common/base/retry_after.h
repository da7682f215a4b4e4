#pragma once
// The Retry-After header of an answer, as the store sends it: whole seconds.
#include <string_view>

namespace torva::nexory {

// 1 to 6 decimal digits; -1 for anything else (a date, a longer number, none).
int parseRetryAfter(std::string_view value);

}  // namespace torva::nexory

/*
 * Turns decimal text into seconds; the six-character cap keeps the sum at 999999 or less, well
 * inside int.
 */
#include "common/base/retry_after.h"

namespace torva::nexory {

int parseRetryAfter(std::string_view value) {
    if (value.empty() || value.size() > 6) return -1;
    int seconds = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return -1;
        seconds = seconds * 10 + (c - '0');
    }
    return seconds;
}

}  // namespace torva::nexory

#pragma once
// What one exchange of the application's HTTPS client gives back.
#include <string>

namespace torva::nexory::supportsend {

struct Answer {
    int status = 0;          // HTTP status, 0 when none was read
    std::string body;        // empty when refused, failed or above the answer limit
    int retryAfter = -1;     // Retry-After in seconds, -1 when absent or not 1 to 6 digits
    std::string errorText;   // empty on success
    bool cancelled = false;  // the cancel flag was seen set
};

}  // namespace torva::nexory::supportsend

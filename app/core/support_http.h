#pragma once
// The desktop application's HTTPS client for the store's web API (support,
// usage, incidents, update reports): one GET or POST per call on the
// caller's thread, HTTPS with TLS 1.2 or 1.3 only, no redirects, no caching,
// an optional bearer token, a JSON accept header, an overall deadline, upload
// progress and a cancel flag. Addresses and tokens are checked before any
// network use; every outcome comes back in the answer, nothing is thrown.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/core/support_answer.h"
#include "app/core/support_body.h"

namespace torva::nexory::supporthttp {

struct Request {
    std::string method;                            // "GET" or "POST"
    std::string url;                               // the full address
    std::string bearerToken;                       // empty for none
    const supportsend::Body* body = nullptr;       // absent for GET
    std::uint64_t answerLimit = 65536;             // largest accepted answer body
    bool anonymous = false;                        // a POST that must carry no token
    bool asynchronous = false;                     // one send, waits on events (no piecewise upload)
    std::string accept;                            // the Accept header; empty: JSON and problem JSON

    // Method, body and token agree.
    bool isWellFormed() const;
};

// Fraction of the body sent, 0 to 1.
using Progress = std::function<void(double)>;

// Time-outs of one exchange; tests shorten them.
struct Timing {
    std::chrono::milliseconds resolve{10000};
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds send{30000};
    std::chrono::milliseconds receive{30000};
    std::chrono::milliseconds deadline{180000};
    // The answer's body must come whole within this from its first bytes;
    // 0: only the deadline holds.
    std::chrono::milliseconds reading{0};
};

// A plain HTTPS address with a host and a path, without query, fragment,
// escapes, user part or backslash, at most 512 bytes.
bool isAllowedUrl(std::string_view url);

supportsend::Answer perform(const Request& request, const Progress& progress, const std::atomic<bool>* cancel);
supportsend::Answer perform(const Request& request, const Progress& progress, const std::atomic<bool>* cancel,
                            const Timing& timing);

}  // namespace torva::nexory::supporthttp

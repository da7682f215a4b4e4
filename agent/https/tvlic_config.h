#pragma once
// The configuration of one signed exchange with the store, and the answer
// record of every form POST the agent makes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace tvlic {

struct HttpResponse {
    int status = 0;          // 0 when no status line was read
    juce::String body;       // UTF-8
    bool timedOut = false;   // ran out of time or was abandoned
    bool noAnswer = true;    // no connection, no status, or a body that is not UTF-8
    int retryAfter = -1;     // the Retry-After header in seconds, -1 when none
};

struct ProductConfig {
    juce::String name;
    std::string issuer;
    std::vector<std::string> keys;  // PEM texts, tried in order
    juce::String endpoint;
    juce::StringArray acceptedTypes{"JWT"};
    std::int64_t clockLeeway = 300;
    std::int64_t issuedAtLeeway = 86400;
    std::int32_t connectTimeoutMs = 5000;
    std::int32_t totalTimeoutMs = 8000;
    std::int32_t maxTokenLength = 65536;
    std::int32_t maxAnswerBytes = 262144;
    juce::String connectivityCheckUrl;
    juce::String extraHeaders;
    std::function<std::int64_t()> clock;                                      // none: the server-corrected clock
    std::function<HttpResponse(const juce::URL&, const juce::String&)> poster;  // none: the built-in transport
};

ProductConfig defaultConfig();

}  // namespace tvlic

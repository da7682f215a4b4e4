#pragma once
// The inbox's calls of the store's support API: the paths, the support
// token put on each request and renewed once when the server refuses it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/support/inbox_engine.h"
#include "app/support/outcome.h"

namespace torva::nexory::inbox {

inline constexpr const char* threadsPath = "/api/v2/nexory/support/threads";
inline constexpr std::uint64_t threadAnswerLimit = 524288;
inline constexpr std::uint64_t plainAnswerLimit = 65536;

std::string threadPath(const juce::String& id);
std::string repliesPath(const juce::String& id);

// One request of an exchange: a GET without body, a POST with one.
struct Call {
    std::string path;
    const supportsend::Body* body = nullptr;
    std::uint64_t answerLimit = threadAnswerLimit;
};

// The exchange with its token step: at most two requests, the second only
// after a refused token.
CallResult authorised(const Engine::Host& host, Engine::Job& job, const std::shared_ptr<supportsend::Token>& holder,
                      const Call& call);

}  // namespace torva::nexory::inbox

namespace torva::nexory::supporthttp {

// A GET through the host's HTTPS service, no progress.
supportsend::Answer get(const inbox::Engine::Host& host, const std::string& path, const std::string& token,
                        std::uint64_t answerLimit, const std::atomic<bool>* cancel);

// A POST straight through the HTTPS client to a whole address; answers up
// to 65536 bytes.
supportsend::Answer post(const std::string& url, const std::string& token, const supportsend::Body& body,
                         const Progress& progress, const std::atomic<bool>* cancel);

}  // namespace torva::nexory::supporthttp

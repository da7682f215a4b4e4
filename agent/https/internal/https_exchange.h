#pragma once
// Inside the HTTPS client: one WinHTTP exchange and its outcome, the worker
// threads that run exchanges, the agent's stop as they see it, and the line
// a TLS refusal leaves in the log.
#include <cstdint>
#include <string>
#include <vector>

namespace torva::nexory {

inline constexpr int httpsInFlightLimit = 64;
inline constexpr std::uint32_t httpsLargestAnswer = 2097152;
// The Windows error number of a call refused because 64 exchanges run.
inline constexpr std::uint32_t tooManyExchangesError = 0x7FF10001;

// The outcome of one WinHTTP exchange.
struct RawResult {
    bool failed = true;
    bool timedOut = false;
    std::int32_t status = 0;          // kept whenever it was read
    std::vector<std::uint8_t> body;   // only on success
    std::int64_t serverTime = 0;      // the Date header, 0 when none
    std::int64_t localTimeAtServerTime = 0;
    std::uint32_t winHttpError = 0;
    int retryAfter = -1;              // the Retry-After header in seconds, -1 when none

    RawResult() = default;
    RawResult(RawResult&&) noexcept = default;
    RawResult& operator=(RawResult&& other) noexcept;
    RawResult(const RawResult&) = delete;
    RawResult& operator=(const RawResult&) = delete;
    ~RawResult();
};

// The exchange on a worker thread of its own, left when the agent stops.
RawResult winHttpsPostLeavable(const std::u16string& host, std::uint16_t port, const std::u16string& path,
                               const std::vector<std::uint8_t>& body, const std::u16string& headers,
                               std::uint32_t answerLimit, bool secure);
// The exchange itself, on the calling thread.
RawResult winHttpsExchange(const std::u16string& host, std::uint16_t port, const std::u16string& path,
                           const std::vector<std::uint8_t>& body, const std::u16string& headers,
                           std::uint32_t answerLimit, bool secure);

// True once the flag handed in (handStopFlagIn) is raised.
bool agentIsStopping();

// The line written straight into "agent.log" when TLS 1.2 cannot be set.
std::string tlsRefusalLine(std::int64_t secondsSince1970, std::uint32_t error);
void writeTlsRefusalLine(std::uint32_t error) noexcept;

}  // namespace torva::nexory

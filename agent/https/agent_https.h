#pragma once
// The agent's HTTPS client: every exchange with the store's web API is one
// POST through postForReply. Each exchange runs on a worker thread of its
// own (at most 64 at once) that the caller leaves only when the agent is
// stopping; no redirect is followed, answers are bounded per caller, and
// every copy of the request and answer bytes is wiped. Never throws.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "agent/https/tvlic_config.h"

namespace torva::nexory {

inline constexpr int httpsInFlightLimit = 64;
inline constexpr std::uint32_t httpsLargestAnswer = 2097152;
// The Windows error number of a call refused because 64 exchanges run.
inline constexpr std::uint32_t tooManyExchangesError = 0x7FF10001;

// Answer limits of the callers.
inline constexpr std::uint32_t accountAnswerLimit = 65536;
inline constexpr std::uint32_t catalogueAnswerLimit = 2097152;
inline constexpr std::uint32_t shortTokenAnswerLimit = 8192;
inline constexpr std::uint32_t installationLinkAnswerLimit = 2048;
inline constexpr const char* formContentTypeHeader = "Content-Type: application/x-www-form-urlencoded\r\n";

// The outcome of one WinHTTP exchange.
struct RawResult {
    bool failed = true;
    bool timedOut = false;
    std::int32_t status = 0;          // kept whenever it was read
    std::vector<std::uint8_t> body;   // only on success
    std::int64_t serverTime = 0;      // the Date header, 0 when none
    std::int64_t localTimeAtServerTime = 0;
    std::uint32_t winHttpError = 0;

    RawResult() = default;
    RawResult(RawResult&&) noexcept = default;
    RawResult& operator=(RawResult&& other) noexcept;
    RawResult(const RawResult&) = delete;
    RawResult& operator=(const RawResult&) = delete;
    ~RawResult();
};

// One POST with its "https" log line. headers holds extra request lines,
// each ended by "\r\n" or "\n"; answerLimit bounds the answer body.
tvlic::HttpResponse postForReply(const std::string& url, const std::string& body, const std::string& headers,
                                 std::uint32_t answerLimit);
// The same exchange without logging; sets the thread's last WinHTTP error.
tvlic::HttpResponse httpsPost(const std::string& url, const std::string& body, const std::string& headers,
                              std::uint32_t answerLimit);
// The exchange on a worker thread of its own, left when the agent stops.
RawResult winHttpsPostLeavable(const std::u16string& host, std::uint16_t port, const std::u16string& path,
                               const std::vector<std::uint8_t>& body, const std::u16string& headers,
                               std::uint32_t answerLimit, bool secure);
// The exchange itself, on the calling thread.
RawResult winHttpsExchange(const std::u16string& host, std::uint16_t port, const std::u16string& path,
                           const std::vector<std::uint8_t>& body, const std::u16string& headers,
                           std::uint32_t answerLimit, bool secure);

// The code word of a call: a word of the url's path ("SERVEUR" without one)
// and "_ARRET_DE_L_AGENT", "_DELAI_DEPASSE", "_HTTP_<status>",
// "_SANS_REPONSE" or "_REPONSE_ILLISIBLE".
std::string serverFailureCode(std::string_view url, std::int32_t status, bool timedOut, bool noAnswer,
                              bool agentStopping);

// Exchanges whose worker has not finished, those left by their caller included.
int httpsInFlight();

// The line written straight into "agent.log" when TLS 1.2 cannot be set.
std::string tlsRefusalLine(std::int64_t secondsSince1970, std::uint32_t error);
void writeTlsRefusalLine(std::uint32_t error) noexcept;

// Clocks, Unix seconds: the local UTC clock, and the same corrected by the
// web API's Date header.
std::int64_t localUnixTime();
std::int64_t serverTime();
void noteServerTime(std::int64_t server, std::int64_t local);

}  // namespace torva::nexory

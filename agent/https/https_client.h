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

#include "agent/https/tvlic_config.h"

namespace torva::nexory {

inline constexpr const char* formContentTypeHeader = "Content-Type: application/x-www-form-urlencoded\r\n";

// One POST with its "https" log line. headers holds extra request lines,
// each ended by "\r\n" or "\n"; answerLimit bounds the answer body.
tvlic::HttpResponse postForReply(const std::string& url, const std::string& body, const std::string& headers,
                                 std::uint32_t answerLimit);
// The same exchange without logging; sets the thread's last WinHTTP error.
tvlic::HttpResponse httpsPost(const std::string& url, const std::string& body, const std::string& headers,
                              std::uint32_t answerLimit);

// The flag the agent raises when it stops: a call waiting for its exchange
// leaves it, and no new exchange begins. The service hands its own flag in
// before it serves; without one no exchange is left early.
void handStopFlagIn(const std::atomic<bool>* stopping);

// The code word of a call: a word of the url's path ("SERVEUR" without one)
// and "_ARRET_DE_L_AGENT", "_DELAI_DEPASSE", "_HTTP_<status>",
// "_SANS_REPONSE" or "_REPONSE_ILLISIBLE".
std::string serverFailureCode(std::string_view url, std::int32_t status, bool timedOut, bool noAnswer,
                              bool agentStopping);

// Exchanges whose worker has not finished, those left by their caller included.
// A seam only tests use: a count to wait on.
int httpsInFlight();

}  // namespace torva::nexory

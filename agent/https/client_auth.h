#pragma once
// Client authentication of the support-token, usage-token and installation
// requests: a key identifier, the request time, a nonce and an HMAC-SHA-256
// over a canonical text of the request, sent as four headers; and the signed
// JSON POST that signs once more when the server refuses a stale signature.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "agent/https/tvlic_config.h"
#include "common/base/sha256_hex.h"

namespace torva::nexory {

struct ClientAuth {
    std::string keyId;
    std::string time;
    std::string nonce;            // 48 lower-case hex characters
    std::string mac;              // 64 lower-case hex characters
    std::string canonicalDigest;  // SHA-256 of the canonical text, never sent
};

// Throws std::invalid_argument "Client authentication endpoint rejected" for
// an endpoint that is not one of the three configured ones; passes on the
// errors of signClientRequest and of the key's guarded memory.
ClientAuth clientAuthHeaders(const std::string& endpointUrl, const std::string& token, const std::string& body,
                             std::int64_t time);
// Throws std::invalid_argument "Invalid client authentication context".
ClientAuth signClientRequest(std::span<const std::uint8_t> key, const std::string& keyId,
                             const std::string& endpointUrl, const std::string& token, const std::string& body,
                             std::int64_t time, const std::string& nonce);
// The nine lines the MAC covers, each ended by a line feed.
std::string canonicalText(const std::string& keyId, const std::string& endpointUrl, const std::string& time,
                          const std::string& nonce, const std::string& tokenDigest, const std::string& bodyDigest);
std::string clientAuthHeaderText(const ClientAuth& auth);

struct SignedJsonRequest {
    std::string url;
    std::function<std::string(const std::string& token, const std::string& body, std::int64_t time)> makeAuth;
    std::function<tvlic::HttpResponse(const std::string& body, const std::string& headers)> post;
    std::function<std::int64_t()> now;
    std::string body;
    std::string token;

    ~SignedJsonRequest();
};

// The request for an endpoint: signed with clientAuthHeaders, posted with
// postForReply under the answer limit, timed with serverTime.
SignedJsonRequest signedJsonRequest(const std::string& url, const std::string& token, const std::string& body,
                                    std::uint32_t answerLimit);

tvlic::HttpResponse signedJsonPost(const SignedJsonRequest& request, std::int64_t time);
// Posts once; a 403 whose JSON "code" starts with "CLIENT_AUTH_" is signed
// and sent once more when the corrected clock has moved more than 30 s.
tvlic::HttpResponse signedJsonPostResigning(const SignedJsonRequest& request);

}  // namespace torva::nexory

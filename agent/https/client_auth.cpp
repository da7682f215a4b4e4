#include "agent/https/client_auth.h"

#include <sodium.h>

#include <stdexcept>

#include "agent/https/https_client.h"
#include "agent/https/internal/client_auth_key.h"
#include "agent/https/server_clock.h"
#include "agent/store/store_config.h"
#include "agent/store/store_settings.h"
#include "agent/vault/vault_secret.h"
#include "agent/base/wipe_text.h"
#include "common/base/json_reader.h"

namespace torva::nexory {
namespace {

constexpr const char* invalidContext = "Invalid client authentication context";

bool isKeyIdCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

bool allKeyIdCharacters(std::string_view text) {
    for (const char c : text)
        if (!isKeyIdCharacter(c)) return false;
    return true;
}

bool isLowerHex(std::string_view text) {
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool isSignableUrl(std::string_view url) {
    return url.size() >= 8 && url.size() <= 512 && url.starts_with("https://") &&
           url.find_first_of("\r\n?# ") == std::string_view::npos;
}

}  // namespace

std::string canonicalText(const std::string& keyId, const std::string& endpointUrl, const std::string& time,
                          const std::string& nonce, const std::string& tokenDigest, const std::string& bodyDigest) {
    std::string text;
    for (const std::string_view line : {std::string_view("TORVA-NEXORY-HMAC-1"), std::string_view(keyId),
                                        std::string_view("POST"), std::string_view(endpointUrl),
                                        std::string_view("application/json"), std::string_view(time),
                                        std::string_view(nonce), std::string_view(tokenDigest),
                                        std::string_view(bodyDigest)}) {
        text.append(line);
        text.push_back('\n');
    }
    return text;
}

ClientAuth signClientRequest(std::span<const std::uint8_t> key, const std::string& keyId,
                             const std::string& endpointUrl, const std::string& token, const std::string& body,
                             std::int64_t time, const std::string& nonce) {
    if (sodium_init() < 0) throw std::invalid_argument(invalidContext);
    if (key.size() != crypto_auth_hmacsha256_KEYBYTES || keyId.empty() || keyId.size() > 96 ||
        !allKeyIdCharacters(keyId) || token.empty() || token.size() > 65536 || !allKeyIdCharacters(token) ||
        body.empty() || body.size() > 65536 || time < 1000000000 || time > 9999999999LL || nonce.size() != 48 ||
        !isLowerHex(nonce) || !isSignableUrl(endpointUrl))
        throw std::invalid_argument(invalidContext);

    const std::string bodyDigest = sha256Hex(body);
    const std::string tokenDigest = sha256Hex(token);
    ClientAuth auth;
    auth.keyId = keyId;
    auth.time = std::to_string(time);
    auth.nonce = nonce;
    std::string canonical = canonicalText(keyId, endpointUrl, auth.time, nonce, tokenDigest, bodyDigest);

    crypto_auth_hmacsha256_state state;
    std::uint8_t mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size());
    crypto_auth_hmacsha256_final(&state, mac);
    sodium_memzero(&state, sizeof state);
    auth.mac = hexOf(mac);
    sodium_memzero(mac, sizeof mac);
    auth.canonicalDigest = sha256Hex(canonical);
    wipeText(canonical);
    return auth;
}

ClientAuth clientAuthHeaders(const std::string& endpointUrl, const std::string& token, const std::string& body,
                             std::int64_t time) {
    if (endpointUrl != supportTokenUrl() && endpointUrl != usageTokenUrl() && endpointUrl != installationUrl())
        throw std::invalid_argument("Client authentication endpoint rejected");
    vault::Secret key = buildClientAuthKey();
    try {
        std::uint8_t random[24];
        randombytes_buf(random, sizeof random);
        const std::string nonce = hexOf(random);
        sodium_memzero(random, sizeof random);
        ClientAuth auth = signClientRequest(key.bytes(), settings::clientAuthKeyId, endpointUrl, token, body, time, nonce);
        vault::freeSecret(key);
        return auth;
    } catch (...) {
        vault::freeSecret(key);
        throw;
    }
}

std::string clientAuthHeaderText(const ClientAuth& auth) {
    return "X-TORVA-Client-Key-Id: " + auth.keyId + "\r\nX-TORVA-Client-Time: " + auth.time +
           "\r\nX-TORVA-Client-Nonce: " + auth.nonce + "\r\nX-TORVA-Client-MAC: " + auth.mac + "\r\n";
}

SignedJsonRequest::~SignedJsonRequest() {
    wipeText(token);
    wipeText(body);
}

SignedJsonRequest signedJsonRequest(const std::string& url, const std::string& token, const std::string& body,
                                    std::uint32_t answerLimit) {
    SignedJsonRequest request;
    request.url = url;
    request.makeAuth = [url](const std::string& t, const std::string& b, std::int64_t time) {
        return clientAuthHeaderText(clientAuthHeaders(url, t, b, time));
    };
    request.post = [url, answerLimit](const std::string& b, const std::string& headers) {
        return postForReply(url, b, headers, answerLimit);
    };
    request.now = serverTime;
    request.body = body;
    request.token = token;
    return request;
}

tvlic::HttpResponse signedJsonPost(const SignedJsonRequest& request, std::int64_t time) {
    std::string headers = "Content-Type: application/json\r\nAuthorization: Bearer " + request.token + "\r\n" +
                          request.makeAuth(request.token, request.body, time);
    tvlic::HttpResponse response = request.post(request.body, headers);
    wipeText(headers);
    return response;
}

tvlic::HttpResponse signedJsonPostResigning(const SignedJsonRequest& request) {
    const std::int64_t first = request.now();
    tvlic::HttpResponse response = signedJsonPost(request, first);
    if (response.status != 403) return response;
    const json::Parsed answer = json::parseStrict(json::utf8View(response.body));
    if (!answer.ok || answer.value.getDynamicObject() == nullptr ||
        !answer.value.getProperty("code", {}).toString().startsWith("CLIENT_AUTH_"))
        return response;
    const std::int64_t again = request.now();
    if (again - first > 30 || first - again > 30) return signedJsonPost(request, again);
    return response;
}

}  // namespace torva::nexory

// One HTTPS exchange on the calling thread, through the machine's HTTPS
// layer (WinHTTP's place): POST only, no redirect, no cookie, no server
// authentication, nothing stored by caches, every phase 8000 ms.
#include <sodium.h>

#include <chrono>

#include "agent/base/wipe_text.h"
#include "agent/https/internal/https_exchange.h"
#include "common/base/retry_after.h"
#include "agent/https/server_clock.h"
#include "platform/base/utf16.h"
#include "platform/http/http.h"

namespace torva::nexory {
namespace {

constexpr std::chrono::milliseconds phaseTimeout{8000};

void wipeBytes(std::vector<std::uint8_t>& bytes) noexcept {
    if (!bytes.empty()) sodium_memzero(bytes.data(), bytes.size());
    bytes.clear();
}

// The machine's layer always takes the TLS 1.2 + 1.3 setting; a system that
// refused even TLS 1.2 would answer the error number here.
std::uint32_t setSecureProtocols() { return 0; }

// Caller's lines, each "Name: value" without its line end.
void addHeaderLines(platform::http::Request& request, const std::u16string& headers) {
    std::string text = platform::utf8Of(headers);
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) request.headers.push_back(line);
        wipeText(line);
        start = end + 1;
    }
    wipeText(text);
}

}  // namespace

RawResult& RawResult::operator=(RawResult&& other) noexcept {
    if (this != &other) {
        wipeBytes(body);
        failed = other.failed;
        timedOut = other.timedOut;
        status = other.status;
        body = std::move(other.body);
        other.body.clear();
        serverTime = other.serverTime;
        localTimeAtServerTime = other.localTimeAtServerTime;
        winHttpError = other.winHttpError;
        retryAfter = other.retryAfter;
    }
    return *this;
}

RawResult::~RawResult() { wipeBytes(body); }

RawResult winHttpsExchange(const std::u16string& host, std::uint16_t port, const std::u16string& path,
                           const std::vector<std::uint8_t>& body, const std::u16string& headers,
                           std::uint32_t answerLimit, bool secure) {
    RawResult result;
    if (answerLimit < 1 || answerLimit > httpsLargestAnswer) return result;
    if (const std::uint32_t refused = setSecureProtocols(); refused != 0) {
        writeTlsRefusalLine(refused);
        result.winHttpError = refused;
        return result;
    }

    platform::http::Request request;
    request.method = "POST";
    request.host = platform::utf8Of(host);
    request.port = port;
    request.path = platform::utf8Of(path);
    request.secure = secure;
    request.userAgent = "TORVA Nexory";
    request.resolveTimeout = phaseTimeout;
    request.connectTimeout = phaseTimeout;
    request.sendTimeout = phaseTimeout;
    request.receiveTimeout = phaseTimeout;
    request.answerLimit = answerLimit;
    addHeaderLines(request, headers);
    request.headers.push_back("Cache-Control: no-store");
    request.headers.push_back("Accept: application/json, application/jwt");
    request.body = body;

    platform::http::Response response = platform::http::exchange(request);
    wipeBytes(request.body);
    for (auto& line : request.headers) wipeText(line);
    wipeText(request.path);

    result.status = response.status;
    if (const auto retry = response.header("Retry-After")) result.retryAfter = parseRetryAfter(*retry);
    if (response.date) {
        result.serverTime = *response.date;
        result.localTimeAtServerTime = localUnixTime();
    }
    const int status = response.status;
    if (response.bodyTooLarge) {
        // Refused from Content-Length or while reading; the status stays.
    } else if (response.error != 0) {
        result.winHttpError = response.error;
        result.timedOut = response.error == platform::http::error::timeout;
    } else if (status < 200 || (status >= 300 && status < 400) || status >= 500) {
        // Not read: no redirect is followed and server failures carry nothing.
    } else if (response.body.empty()) {
        result.failed = status != 204;
    } else {
        result.failed = false;
        result.body = std::move(response.body);
        response.body.clear();
    }
    wipeBytes(response.body);
    for (auto& [name, value] : response.headers) wipeText(value);
    return result;
}

}  // namespace torva::nexory

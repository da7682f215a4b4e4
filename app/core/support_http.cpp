/*
 * Carries out one HTTPS request and turns the way it ended into an Answer. perform checks the
 * request, splits the address, copies everything into the platform's form and runs the exchange,
 * while two callbacks fill a local Exchange record with the bytes sent, the body read and the
 * reason for a stop. Afterwards the copies are wiped and the record is read in a fixed order:
 * cancelled, deadline, too large, transport error, success.
 */
#include "app/core/support_http.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/core/app_settings.h"
#include "common/base/retry_after.h"
#include "platform/http/http.h"

namespace torva::nexory::supporthttp {
namespace {

using Clock = std::chrono::steady_clock;
namespace herr = platform::http::error;

constexpr std::string_view httpsPrefix = "https://";
constexpr std::size_t maxUrlBytes = 512;
constexpr std::size_t maxTokenChars = 2048;
constexpr platform::WinCode operationAborted = 995;

struct Target {
    std::string host;
    std::uint16_t port = 443;
    std::string path;
};

// No blank, CR or LF passes, so a checked token cannot end the Authorization header line it is put
// into.
bool isTokenCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

bool isAllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits an address that passed isAllowedUrl into host, port and path.
std::optional<Target> crackUrl(std::string_view url) {
    const std::string_view rest = url.substr(httpsPrefix.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view authority = rest.substr(0, slash);
    Target target;
    target.path = std::string(rest.substr(slash));
    // The port is split off at the last colon: "h:8443/a" gives host "h", port 8443 and path "/a".
    // Without a colon, 443 stays.
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        // At most five digits keeps stoul from overflowing; 70000 still gets this far and is
        // refused by the range test below.
        if (!isAllDigits(port) || port.size() > 5) return std::nullopt;
        const unsigned long value = std::stoul(std::string(port));
        if (value == 0 || value > 65535) return std::nullopt;
        target.port = static_cast<std::uint16_t>(value);
        authority = authority.substr(0, colon);
    }
    if (authority.empty() || authority.find_first_of("[]:") != std::string_view::npos) return std::nullopt;
    target.host = std::string(authority);
    return target;
}

// Overwrites before clearing, because clear alone may leave the old characters in the buffer;
// sodium_memzero is a write that is not optimised away.
void wipe(std::string& text) {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
}

void wipe(std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty()) sodium_memzero(bytes.data(), bytes.size());
    bytes.clear();
}

std::string stepText(std::string_view step, platform::WinCode code) {
    return std::string(step) + " winhttp " + std::to_string(code);
}

// Failures before any byte of the request left: WinHTTP reports these from
// its send step.
bool isSendFailure(platform::WinCode code) {
    return code == herr::nameNotResolved || code == herr::cannotConnect || code == herr::secureFailure ||
           code == herr::invalidUrl || code == herr::unrecognizedScheme || code == herr::outOfHandles ||
           code == herr::internalError;
}

enum class Stop { none, cancelled, deadline };

struct Exchange {
    const Request* request = nullptr;
    const Progress* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    Clock::time_point deadline;
    std::chrono::milliseconds reading{0};
    // Set by the first piece of the body, so waiting for the headers does not count against the
    // reading time.
    std::optional<Clock::time_point> readingSince;
    std::uint64_t bodySize = 0;
    std::uint64_t sent = 0;
    double reported = 0.0;  // a fraction is told once some bytes went
    bool tooLarge = false;
    Stop stop = Stop::none;
    std::string body;

    bool cancelSet() const { return cancel != nullptr && cancel->load(); }

    void report(double fraction) {
        // Only a rising fraction is passed on, so the caller sees neither repeats nor a step back;
        // an empty progress function is skipped.
        if (*progress && fraction > reported) {
            reported = fraction;
            (*progress)(fraction);
        }
    }

    bool onProgress(std::uint64_t sentNow) {
        if (sentNow > sent) sent = sentNow;
        // A synchronous request reports each share: 250 of 1000 bytes gives 0.25. An asynchronous
        // one reports just 1.0, once the whole body has gone.
        if (bodySize > 0) {
            if (!request->asynchronous)
                report(static_cast<double>(sent) / static_cast<double>(bodySize));
            else if (sent >= bodySize)
                report(1.0);
        }
        // The flag is tested before the clock, so a request both cancelled and late counts as
        // cancelled.
        if (cancelSet()) {
            stop = Stop::cancelled;
            return false;
        }
        if (Clock::now() >= deadline) {
            stop = Stop::deadline;
            return false;
        }
        return true;
    }

    bool onBody(const std::uint8_t* data, std::size_t size) {
        if (cancelSet()) {
            stop = Stop::cancelled;
            return false;
        }
        const auto now = Clock::now();
        if (!readingSince) readingSince = now;
        if (now >= deadline || (reading.count() > 0 && now - *readingSince > reading)) {
            stop = Stop::deadline;
            return false;
        }
        // Tested before the append, so body never grows past the limit; an answer of exactly
        // answerLimit bytes is accepted.
        if (body.size() + size > request->answerLimit) {
            tooLarge = true;
            return false;
        }
        body.append(reinterpret_cast<const char*>(data), size);
        return true;
    }

    bool uploadUnfinished() const { return bodySize > 0 && sent < bodySize; }
};

// The failure text of an exchange that ended without a whole answer.
std::string failureText(const Exchange& x, const platform::http::Response& response) {
    const bool synchronous = !x.request->asynchronous;
    const platform::WinCode code = response.error;
    // A status means the headers came, so the failure belongs to the body. Otherwise the code
    // decides first, then the upload count; a synchronous upload cut short names two steps, as in
    // "write winhttp 995, answer winhttp 995".
    if (response.status != 0) return stepText("body", code);
    if (isSendFailure(code)) return stepText("send", code);
    if (x.uploadUnfinished()) {
        if (synchronous) return stepText("write", code) + ", " + stepText("answer", code);
        return stepText("send", code);
    }
    return stepText("answer", code);
}

supportsend::Answer refused() {
    supportsend::Answer answer;
    answer.errorText = "address or token refused here";
    return answer;
}

}  // namespace

bool Request::isWellFormed() const {
    if (method != "GET" && method != "POST") return false;
    const bool post = method == "POST";
    if (post != (body != nullptr)) return false;
    if (anonymous) return post && bearerToken.empty();
    // Without a token a GET passes and a POST is refused: a POST has to be marked anonymous to go
    // out without one.
    if (bearerToken.empty()) return !post;
    return bearerToken.size() <= maxTokenChars &&
           std::all_of(bearerToken.begin(), bearerToken.end(), isTokenCharacter);
}

bool isAllowedUrl(std::string_view url) {
    if (url.size() > maxUrlBytes || !url.starts_with(httpsPrefix) || url.size() == httpsPrefix.size()) return false;
    if (url[httpsPrefix.size()] == '/') return false;
    for (const char c : url) {
        // Keeps to printable ASCII without the blank; bytes from 0x80 up fail whether char is
        // signed or not.
        if (c < '!' || c > '~') return false;
        if (c == '"' || c == '#' || c == '%' || c == '?' || c == '@' || c == '\\') return false;
    }
    return url.find('/', httpsPrefix.size()) != std::string_view::npos;
}

supportsend::Answer perform(const Request& request, const Progress& progress, const std::atomic<bool>* cancel) {
    return perform(request, progress, cancel, Timing{});
}

supportsend::Answer perform(const Request& request, const Progress& progress, const std::atomic<bool>* cancel,
                            const Timing& timing) {
    if (!isAllowedUrl(request.url) || !request.isWellFormed()) return refused();
    // Windows error reporting is told here to leave heap memory out of
    // reports; this machine has no such reporting, so there is nothing to set.
    supportsend::Answer answer;
    if (cancel != nullptr && cancel->load()) {
        answer.cancelled = true;
        return answer;
    }
    Exchange x;
    x.request = &request;
    x.progress = &progress;
    x.cancel = cancel;
    // Counted from here, so name lookup, connecting, sending and reading share one limit.
    x.deadline = Clock::now() + timing.deadline;
    x.reading = timing.reading;

    const auto target = crackUrl(request.url);
    if (!target) {
        answer.errorText = stepText("address", herr::invalidUrl);
        return answer;
    }

    platform::http::Request r;
    r.method = request.method;
    r.host = target->host;
    r.port = target->port;
    r.path = target->path;
    r.secure = true;
    r.userAgent = appsettings::userAgent;
    r.resolveTimeout = timing.resolve;
    r.connectTimeout = timing.connect;
    r.sendTimeout = timing.send;
    r.receiveTimeout = timing.receive;
    r.answerLimit = request.answerLimit;
    if (request.body != nullptr) {
        r.headers.push_back("Content-Type: " + request.body->contentType);
        r.body.assign(request.body->bytes.begin(), request.body->bytes.end());
        x.bodySize = r.body.size();
    }
    if (!request.bearerToken.empty()) r.headers.push_back("Authorization: Bearer " + request.bearerToken);
    r.headers.push_back("Cache-Control: no-store");
    r.headers.push_back("Accept: " + (request.accept.empty() ? std::string("application/json, application/problem+json")
                                                             : request.accept));
    // Both callbacks hold x by reference and write to it while the exchange runs; x is declared
    // before r, so it outlives them.
    r.progress = [&x](std::uint64_t sent, std::uint64_t, std::uint64_t, std::uint64_t) { return x.onProgress(sent); };
    r.bodySink = [&x](const std::uint8_t* data, std::size_t size) { return x.onBody(data, size); };

    auto response = platform::http::exchange(r);
    // These are copies holding the bearer token and the request body; the caller's own request
    // stays as it was. response.body can go too, as the answer is taken from x.body.
    for (auto& header : r.headers) wipe(header);
    wipe(r.body);
    wipe(response.body);

    answer.status = response.status;
    if (response.status != 0)
        if (const auto retry = response.header("Retry-After")) answer.retryAfter = torva::nexory::parseRetryAfter(*retry);
    // An answer that arrived means the one-piece send completed.
    if (request.asynchronous && response.status != 0 && x.bodySize > 0) x.report(1.0);

    // A cancelled asynchronous request without a status gets an error text ending in 995;
    // otherwise the text stays empty and the partial body is handed over.
    if (x.stop == Stop::cancelled) {
        answer.cancelled = true;
        if (request.asynchronous && response.status == 0)
            answer.errorText = stepText(x.uploadUnfinished() ? "send" : "answer", operationAborted);
        else
            answer.body = std::move(x.body);  // what was read before the flag was seen
        return answer;
    }
    // The text tells how far it got: "body" once a status came, the bare "deadline" for a
    // synchronous upload cut short, else "send" or "answer". Unlike on cancel, a partial body is
    // dropped.
    if (x.stop == Stop::deadline) {
        if (response.status != 0)
            answer.errorText = stepText("body", herr::timeout);
        else if (!request.asynchronous && x.uploadUnfinished())
            answer.errorText = "deadline";
        else
            answer.errorText = stepText(x.uploadUnfinished() ? "send" : "answer", herr::timeout);
        wipe(x.body);
        return answer;
    }
    // Comes before the error test, so that an error code left by stopping the read cannot turn an
    // oversized answer into a failure.
    if (x.tooLarge || response.bodyTooLarge) {
        // Not an error: the status stands, the body is left out.
        wipe(x.body);
        return answer;
    }
    if (response.error != 0) {
        answer.errorText = failureText(x, response);
        wipe(x.body);
        return answer;
    }
    answer.body = std::move(x.body);
    return answer;
}

}  // namespace torva::nexory::supporthttp

/*
 * Fetches one https resource into memory, or logs why it could not and throws Failure. download
 * hands a BodyReader to followChain, which calls getOnce for each hop until an answer is no
 * redirect; callbacks given to the platform's exchange fill that reader, so body, latest status
 * and stop reason come out through it. download then judges the result in a fixed order: refused
 * chain, requested stop, 200 body, other status, no answer. Addresses must pass acceptAddress
 * before targetOf cuts them up, and both callers of getOnce see to that.
 */
#include "app/update/download.h"

#include <sodium.h>

#include <limits>

#include "app/core/app_settings.h"
#include "app/core/program_log.h"
#include "app/update/feed_addresses.h"
#include "app/update/update_status.h"
#include "platform/base/win_path.h"
#include "platform/http/http.h"

namespace torva::nexory::updates {
namespace {

constexpr int maxRedirects = 3;

// Other 3xx codes are final answers: a 304 ends the chain and download reports it as "answer 304".
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Host, port and path (with its query) of an accepted https address.
struct Target {
    std::string host;
    std::uint16_t port = 443;
    std::string path = "/";
};

Target targetOf(const std::string& address) {
    Target target;
    const std::string_view authority = authorityOf(address);
    std::string_view hostPart = authority;
    std::string_view portPart;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        hostPart = authority.substr(0, close + 1);
        if (close + 1 < authority.size()) portPart = authority.substr(close + 2);
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        hostPart = authority.substr(0, colon);
        portPart = authority.substr(colon + 1);
    }
    target.host = std::string(hostPart);
    if (!portPart.empty()) target.port = static_cast<std::uint16_t>(std::stoul(std::string(portPart)));
    const std::string rest = address.substr(8 + authority.size());
    target.path = rest.empty() ? "/" : (rest.front() == '?' ? "/" + rest : rest);
    return target;
}

// Collects the body of a 200 answer as it arrives.
struct BodyReader {
    const DownloadContext* context = nullptr;
    std::uint64_t limit = 0;
    std::uint64_t progressTotal = 0;
    int status = 0;
    std::vector<std::uint8_t> body;
    // Starts below zero so that the first kept bytes are posted however small their share.
    double lastPosted = -1.0;
    enum class Stop { none, asked, tooMuch } stop = Stop::none;

    bool stopAsked() const { return context->stopRequested && context->stopRequested(); }

    bool take(const std::uint8_t* data, std::size_t size) {
        // Relies on onStatusLine having set the status before body bytes arrive. As nothing is
        // kept from a redirect, the body is still empty when the final 200 begins.
        if (status != 200) return true;  // a redirect's or an error's body: not kept
        if (stopAsked()) {
            stop = Stop::asked;
            return false;
        }
        if (size == 0) return true;
        // Tested before the insert, so the body never grows past the limit; a body of exactly
        // limit bytes passes.
        if (body.size() + size > limit) {
            stop = Stop::tooMuch;
            return false;
        }
        body.insert(body.end(), data, data + size);
        if (progressTotal > 0 && context->progress) {
            double fraction = static_cast<double>(body.size()) / static_cast<double>(progressTotal);
            if (fraction > 1.0) fraction = 1.0;
            // Limits posts to steps of at least one percent. With a total of 1000, 5 bytes post
            // 0.005, 12 bytes post nothing (0.007 more) and 15 bytes post 0.015.
            if (fraction - lastPosted >= 0.01) {
                lastPosted = fraction;
                context->progress(fraction);
            }
        }
        return true;
    }
};

platform::http::Response getOnce(const std::string& address, BodyReader& reader, const DownloadTiming& timing) {
    const Target target = targetOf(address);
    platform::http::Request request;
    request.method = "GET";
    request.host = target.host;
    request.port = target.port;
    request.path = target.path;
    request.userAgent = appsettings::userAgent;
    request.headers = {"Accept: */*", "Cache-Control: no-cache"};
    request.resolveTimeout = timing.connect;
    request.connectTimeout = timing.connect;
    request.receiveTimeout = timing.receive;
    // The byte limit is enforced by BodyReader::take instead, which records tooMuch and so lets
    // download name the cause.
    request.answerLimit = std::numeric_limits<std::uint64_t>::max();
    // Clears the previous hop's status, since one reader serves the whole chain.
    reader.status = 0;
    request.onStatusLine = [&reader](int status) { reader.status = status; };
    request.bodySink = [&reader](const std::uint8_t* data, std::size_t size) { return reader.take(data, size); };
    // Also notices a stop request while take is discarding the body of a redirect or an error,
    // where it returns before asking.
    request.progress = [&reader](std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) {
        if (!reader.stopAsked()) return true;
        reader.stop = BodyReader::Stop::asked;
        return false;
    };
    return platform::http::exchange(request);
}

struct Chain {
    bool refused = false;
    std::string reason;
    std::string finalAddress;
    platform::http::Response response;
};

// Each hop replaces response and finalAddress, so the caller sees the last exchange and the
// address it went to. refused covers only the address and redirect rules; a failed exchange comes
// back with refused false and its error in response.
Chain followChain(const std::string& address, BodyReader& reader, const DownloadTiming& timing) {
    Chain chain;
    if (!acceptAddress(address)) {
        chain.refused = true;
        chain.reason = "address refused before the first request";
        return chain;
    }
    std::string current = address;
    for (int followed = 0;; ++followed) {
        chain.finalAddress = current;
        chain.response = getOnce(current, reader, timing);
        const int status = chain.response.status;
        // After a requested stop the chain ends even on a redirect status, so no further request
        // is sent while closing.
        if (!isRedirect(status) || reader.stop == BodyReader::Stop::asked) return chain;
        // Tested after the request, so up to four are sent: the first and three followed
        // redirects. A redirect in answer to the fourth is refused.
        if (followed == maxRedirects) {
            chain.refused = true;
            chain.reason = "redirection " + std::to_string(status) + " refused, more than " +
                           std::to_string(maxRedirects);
            return chain;
        }
        const auto next = resolveLocation(current, locationHeader(chain.response.headers));
        if (!next) {
            chain.refused = true;
            chain.reason = "redirection " + std::to_string(status) + " refused, not to an https address";
            return chain;
        }
        current = *next;
    }
}

// Details go to the log only; the exception carries the same general text whatever went wrong.
[[noreturn]] void fail(std::string_view name, const std::string& text) {
    writeLogLine(std::string(name) + ": " + text);
    throw Failure{texts::cannotCheck};
}

// Gives -1, which shortReadText reads as unknown, for a missing or non-numeric value. At most 18
// digits are taken because any such number fits in 64 signed bits, so stoll cannot overflow.
std::int64_t contentLength(const platform::http::Response& response) {
    const auto value = response.header("Content-Length");
    if (!value || value->empty() || value->size() > 18 ||
        value->find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoll(*value);
}

}  // namespace

// The first match wins. An empty result makes resolveLocation return nothing, and followChain then
// refuses the redirect.
std::string locationHeader(const std::vector<std::pair<std::string, std::string>>& headers) {
    for (const auto& [name, value] : headers)
        if (platform::equalsIgnoreCase(name, "Location")) return value;
    return {};
}

std::optional<std::string> resolveLocation(const std::string& current, const std::string& location) {
    std::string value = location;
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    value = value.substr(first, value.find_last_not_of(" \t") - first + 1);
    // The fragment is cut because acceptAddress refuses '#'. A location of only "#top" becomes
    // empty and is refused below.
    value = value.substr(0, value.find('#'));
    if (!acceptAddress(current) || value.empty()) return std::nullopt;
    std::string next;
    if (value.starts_with("//")) {
        next = "https:" + value;
    } else if (value.front() == '/') {
        next = current.substr(0, 8 + authorityOf(current).size()) + value;
    } else {
        next = value;
    }
    if (!acceptAddress(next)) return std::nullopt;
    return next;
}

std::optional<std::string> shortReadText(std::uint64_t received, std::uint64_t announced, std::int64_t serverTotal) {
    if (announced > 0 && announced != received)
        return "ended after " + std::to_string(received) + " of " + std::to_string(announced) + " announced bytes";
    // The sign is tested before the cast, as -1 would otherwise turn into a huge total and never
    // match.
    if (serverTotal >= 0 && static_cast<std::uint64_t>(serverTotal) != received)
        return "ended after " + std::to_string(received) + " of " + std::to_string(serverTotal) +
               " bytes the server gave";
    return std::nullopt;
}

// One request without following redirects, made only to learn a status or an error. With a limit
// of 0, the first body bytes of a 200 answer end the exchange.
std::uint64_t openInternet(const std::string& address, std::chrono::milliseconds timeout) {
    if (!acceptAddress(address)) return platform::http::error::invalidUrl;
    BodyReader ignored;
    DownloadContext none;
    ignored.context = &none;
    ignored.limit = 0;
    const auto response = getOnce(address, ignored, DownloadTiming{timeout, timeout});
    // The error counts only when no status came, so at most one half is nonzero: a 404 gives 404
    // above and 0 below, a failed name lookup 0 above and 12007 below.
    const std::uint32_t error = response.status != 0 ? 0u : static_cast<std::uint32_t>(response.error);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(response.status)) << 32) | error;
}

std::string internetErrorName(std::string_view name, std::uint32_t error, std::uint32_t status) {
    std::string line = std::string(name) + ": no answer";
    if (error == 0) {
        if (status != 0) return line + ", a second attempt answered " + std::to_string(status);
        return line + ", error 0 (none given by Windows) at a second attempt";
    }
    static const std::pair<std::uint32_t, const char*> words[] = {
        {12002, "timeout"},
        {12005, "invalid address"},
        {12006, "unrecognized scheme"},
        {12007, "name not resolved"},
        {12029, "cannot connect"},
        {12030, "connection aborted"},
        {12031, "connection reset"},
        {12037, "certificate date invalid"},
        {12038, "certificate name invalid"},
        {12044, "client certificate needed"},
        {12045, "certificate authority invalid"},
        {12057, "revocation check failed"},
        {12111, "connection closed"},
        {12152, "invalid server response"},
        {12157, "secure channel error"},
        {12169, "invalid certificate"},
        {12175, "security error"},
    };
    line += ", error " + std::to_string(error);
    // A number outside the table is still logged, just without a word in brackets.
    for (const auto& [number, word] : words)
        if (number == error) line += std::string(" (") + word + ")";
    return line + " at a second attempt";
}

std::vector<std::uint8_t> download(const DownloadContext& context, std::string_view name, const std::string& address,
                                   std::uint64_t limit, std::uint64_t progressTotal, bool exactLength) {
    BodyReader reader;
    reader.context = &context;
    reader.limit = limit;
    reader.progressTotal = progressTotal;
    const Chain chain = followChain(address, reader, context.timing);
    if (chain.refused) fail(name, chain.reason);

    const auto& response = chain.response;
    // Judged before the status: a stop that came before any answer would otherwise start the probe
    // below, with its own 10 second timeouts.
    if (reader.stop == BodyReader::Stop::asked)
        fail(name, "stopped after " + std::to_string(reader.body.size()) + " bytes, Nexory closing");
    if (response.status == 200) {
        // Must come before the length check, which would report the cut body as a short read.
        if (reader.stop == BodyReader::Stop::tooMuch) fail(name, "more than " + std::to_string(limit) + " bytes");
        const std::int64_t serverTotal = contentLength(response);
        std::uint32_t lastError = 0;
        if (response.error != 0) {
            // A connection that ends early is the stream's end, with its error;
            // anything else (a stall, a broken exchange) is a read error.
            const bool endedEarly = response.error == platform::http::error::connectionError;
            if (!endedEarly)
                fail(name, "read error after " + std::to_string(reader.body.size()) + " bytes, error " +
                               std::to_string(response.error));
            lastError = static_cast<std::uint32_t>(response.error);
        }
        // With exactLength the limit doubles as the announced size, so a body shorter than it
        // fails here even if the server named no total.
        if (const auto text = shortReadText(reader.body.size(), exactLength ? limit : 0, serverTotal))
            fail(name, *text + ", error " + std::to_string(lastError));
        // The connection broke, but no known length contradicts the body, so it is kept and the
        // error only logged.
        if (lastError != 0)
            writeLogLine(std::string(name) + ": ended with error " + std::to_string(lastError) + " after " +
                         std::to_string(reader.body.size()) + " bytes");
        // The move is needed because a member is not moved implicitly on return; without it the
        // whole body would be copied.
        return std::move(reader.body);
    }
    if (response.status != 0) fail(name, "answer " + std::to_string(response.status));
    // Asks the last address of the chain again, only to word the log line. Even if this attempt is
    // answered, the download still fails.
    const std::uint64_t probe = openInternet(chain.finalAddress, std::chrono::milliseconds(10000));
    writeLogLine(internetErrorName(name, static_cast<std::uint32_t>(probe & 0xFFFFFFFFu),
                                   static_cast<std::uint32_t>(probe >> 32)));
    throw Failure{texts::cannotCheck};
}

}  // namespace torva::nexory::updates

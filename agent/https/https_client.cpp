// postForReply and httpsPost: the url split, the wide texts, the UTF-8
// check of the answer, the clock correction and the "https" log line.
#include "agent/https/https_client.h"

#include <sodium.h>

#include <chrono>
#include <optional>

#include "agent/https/internal/https_exchange.h"
#include "agent/https/server_clock.h"
#include "agent/log/agent_log.h"
#include "agent/log/agent_log_line.h"
#include "agent/base/wipe_text.h"
#include "common/tvrc/tvrc_types.h"
#include "platform/base/utf16.h"
#include "platform/base/utf8.h"

namespace torva::nexory {
namespace {

thread_local std::uint32_t lastWinHttpError = 0;

struct UrlParts {
    std::string host;
    std::uint16_t port = 443;
    std::string path;  // with the query, unchanged
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// WinHttpCrackUrl's split, refusing all but HTTPS with a host and without
// a user name or password.
std::optional<UrlParts> crackHttpsUrl(std::string_view url) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || !equalsIgnoringCase(url.substr(0, schemeEnd), "https"))
        return std::nullopt;
    std::string_view rest = url.substr(schemeEnd + 3);
    const auto authorityEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authorityEnd);
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    UrlParts parts;
    std::string_view host = authority;
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5) return std::nullopt;
        unsigned port = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            port = port * 10 + static_cast<unsigned>(c - '0');
        }
        if (port == 0 || port > 65535) return std::nullopt;
        parts.port = static_cast<std::uint16_t>(port);
        host = authority.substr(0, colon);
    }
    if (host.empty()) return std::nullopt;
    parts.host = std::string(host);
    const std::string_view tail = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    if (tail.empty() || tail.front() != '/') parts.path = "/";
    parts.path += std::string(tail);
    return parts;
}

// Lines ended by a line feed, carriage returns dropped, then every line
// feed made a carriage return and a line feed.
std::u16string headerText(const std::string& headers) {
    std::u16string wide = platform::utf16Of(headers);
    std::u16string out;
    out.reserve(wide.size() + 16);
    for (const char16_t c : wide) {
        if (c == u'\r') continue;
        if (c == u'\n') out.push_back(u'\r');
        out.push_back(c);
    }
    wipeText(wide);
    return out;
}

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

void logCall(ReplyStatus status, const std::string& code, std::int64_t elapsedMs, std::string_view reason) {
    emitLogLine(agentLogLine("https", static_cast<std::uint16_t>(status), code, logTimeNow(), elapsedMs, "", reason));
}

}  // namespace

tvlic::HttpResponse httpsPost(const std::string& url, const std::string& body, const std::string& headers,
                              std::uint32_t answerLimit) {
    tvlic::HttpResponse response;
    if (answerLimit < 1 || answerLimit > httpsLargestAnswer) return response;
    const auto parts = crackHttpsUrl(url);
    if (!parts) return response;

    std::u16string wideHeaders = headerText(headers);
    std::vector<std::uint8_t> bodyBytes(body.begin(), body.end());
    RawResult raw = winHttpsPostLeavable(platform::utf16Of(parts->host), parts->port, platform::utf16Of(parts->path),
                                         bodyBytes, wideHeaders, answerLimit, true);
    if (!bodyBytes.empty()) sodium_memzero(bodyBytes.data(), bodyBytes.size());
    wipeText(wideHeaders);

    if (raw.serverTime != 0) noteServerTime(raw.serverTime, raw.localTimeAtServerTime);
    lastWinHttpError = raw.winHttpError;
    response.status = raw.status;
    response.timedOut = raw.timedOut;
    response.retryAfter = raw.retryAfter;
    if (!raw.failed) {
        if (raw.body.empty()) {
            response.noAnswer = false;
        } else if (platform::isStrictUtf8Text(raw.body)) {
            response.body = juce::String::fromUTF8(reinterpret_cast<const char*>(raw.body.data()),
                                                   static_cast<int>(raw.body.size()));
            response.noAnswer = false;
        }
    }
    return response;  // raw wipes its body
}

tvlic::HttpResponse postForReply(const std::string& url, const std::string& body, const std::string& headers,
                                 std::uint32_t answerLimit) {
    const auto start = std::chrono::steady_clock::now();
    tvlic::HttpResponse response;
    lastWinHttpError = 0;
    if (!agentIsStopping()) {
        try {
            response = httpsPost(url, body, headers, answerLimit);
        } catch (...) {
            response = tvlic::HttpResponse{};
        }
    }
    const std::int64_t elapsed = millisecondsSince(start);
    const std::uint32_t error = lastWinHttpError;
    lastWinHttpError = 0;

    const bool completed = !response.timedOut && response.status >= 100 && response.status <= 599;
    try {
        if (!completed && agentIsStopping()) {
            response = tvlic::HttpResponse{};
            logCall(ReplyStatus::needsNetwork, serverFailureCode(url, 0, false, true, true), elapsed, "");
            return response;
        }
        const ReplyStatus status = response.timedOut ? ReplyStatus::timeout
                                   : completed       ? ReplyStatus::ok
                                                     : ReplyStatus::needsNetwork;
        std::string reason;
        if (!completed && error == tooManyExchangesError) reason = "TROP_D_APPELS_EN_COURS";
        else if (!completed && error != 0) reason = "WINHTTP_" + std::to_string(static_cast<std::int32_t>(error));
        logCall(status, serverFailureCode(url, response.status, response.timedOut, response.noAnswer, false), elapsed,
                reason);
    } catch (...) {
        // The line is lost; the answer still goes back.
    }
    return response;
}

}  // namespace torva::nexory

#include "platform/http/http.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <sodium.h>

#include <array>
#include <cctype>
#include <cstring>
#include <chrono>
#include <ctime>
#include <mutex>

#include "platform/http/internal/http_settings.h"
#include "platform/http/internal/trusted_root_set.h"
#include "platform/base/win_path.h"

namespace platform::http {
namespace {

using Clock = std::chrono::steady_clock;

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Gives a connection's own certificate store the machine's roots, decoded
// once per set (curl would decode a CA blob again for every connection).
// curl sets its verification flags on that store after this, as it does
// for roots it loads itself, so no store is shared between connections.
CURLcode addTrustedRoots(CURL*, void* sslContext, void* roots) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    return roots != nullptr && static_cast<const TrustedRootSet*>(roots)->addTo(store) ? CURLE_OK
                                                                                      : CURLE_SSL_CACERT_BADFILE;
}

struct Transfer {
    const Request* request = nullptr;
    Response* response = nullptr;
    bool statusSeen = false;
    bool tooLarge = false;
    bool cancelled = false;
    bool stalled = false;
    Clock::time_point lastProgress = Clock::now();
    std::uint64_t lastSent = 0;
    std::uint64_t lastReceived = 0;
    bool sending = true;
};

std::string trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t total = size * count;
    const std::string_view line(data, total);
    if (line.starts_with("HTTP/")) {
        // A new status line (after an interim 100 Continue, say) starts a new header set.
        t.response->headers.clear();
        t.statusSeen = true;
        if (t.request->onStatusLine) {
            const auto space = line.find(' ');
            int code = 0;
            for (std::size_t i = space == std::string_view::npos ? line.size() : space + 1;
                 i < line.size() && line[i] >= '0' && line[i] <= '9' && code < 1000; ++i)
                code = code * 10 + (line[i] - '0');
            t.request->onStatusLine(code);
        }
        return total;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return total;
    std::string name = trim(line.substr(0, colon));
    std::string value = trim(line.substr(colon + 1));
    if (equalsIgnoreCase(name, "Content-Length")) {
        try {
            if (std::stoull(value) > t.request->answerLimit) {
                t.tooLarge = true;
                return 0;  // stops the transfer before any body is read
            }
        } catch (...) {
        }
    }
    t.response->headers.emplace_back(std::move(name), std::move(value));
    return total;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t total = size * count;
    auto& body = t.response->body;
    t.lastProgress = Clock::now();
    if (t.request->bodySink) {
        if (!t.request->bodySink(reinterpret_cast<const std::uint8_t*>(data), total)) {
            t.cancelled = true;
            return 0;
        }
        return total;
    }
    if (body.size() + total > t.request->answerLimit) {
        t.tooLarge = true;
        return 0;
    }
    body.insert(body.end(), data, data + total);
    return total;
}

int onProgress(void* user, curl_off_t receiveTotal, curl_off_t received, curl_off_t sendTotal, curl_off_t sent) {
    auto& t = *static_cast<Transfer*>(user);
    const auto now = Clock::now();
    if (static_cast<std::uint64_t>(sent) != t.lastSent || static_cast<std::uint64_t>(received) != t.lastReceived) {
        t.lastSent = static_cast<std::uint64_t>(sent);
        t.lastReceived = static_cast<std::uint64_t>(received);
        t.lastProgress = now;
    }
    if (received > 0) t.sending = false;
    if (t.request->progress &&
        !t.request->progress(static_cast<std::uint64_t>(sent), static_cast<std::uint64_t>(sendTotal),
                             static_cast<std::uint64_t>(received), static_cast<std::uint64_t>(receiveTotal))) {
        t.cancelled = true;
        return 1;
    }
    // Send and receive are timed as phases without progress, as WinHTTP does.
    const auto limit = t.sending && sendTotal > 0 && sent < sendTotal ? t.request->sendTimeout : t.request->receiveTimeout;
    if (now - t.lastProgress > limit) {
        t.stalled = true;
        return 1;
    }
    return 0;
}

WinCode mapCurlError(CURLcode code) {
    switch (code) {
        case CURLE_OK: return 0;
        case CURLE_OPERATION_TIMEDOUT: return error::timeout;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return error::nameNotResolved;
        case CURLE_COULDNT_CONNECT: return error::cannotConnect;
        case CURLE_URL_MALFORMAT: return error::invalidUrl;
        case CURLE_UNSUPPORTED_PROTOCOL: return error::unrecognizedScheme;
        case CURLE_ABORTED_BY_CALLBACK: return error::operationCancelled;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS: return error::secureFailure;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE: return error::connectionError;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM: return error::invalidServerResponse;
        default: return error::internalError;
    }
}

struct CurlHandles {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_slist* connectTo = nullptr;
    ~CurlHandles() {
        // Header lines carry bearer tokens and signatures: zero curl's copies.
        for (curl_slist* line = headers; line != nullptr; line = line->next)
            if (line->data != nullptr) sodium_memzero(line->data, std::strlen(line->data));
        if (headers != nullptr) curl_slist_free_all(headers);
        if (connectTo != nullptr) curl_slist_free_all(connectTo);
        if (easy != nullptr) curl_easy_cleanup(easy);
    }
};

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoreCase(key, name)) return value;
    return std::nullopt;
}

std::optional<std::int64_t> parseHttpDate(std::string_view text) {
    // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
    static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() != 29 || text[3] != ',' || text.substr(25) != " GMT") return std::nullopt;
    auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto day = number(5, 2), year = number(12, 4), hour = number(17, 2), minute = number(20, 2),
               second = number(23, 2);
    if (!day || !year || !hour || !minute || !second || text[16] != ' ' || text[19] != ':' || text[22] != ':')
        return std::nullopt;
    int month = -1;
    for (std::size_t i = 0; i < months.size(); ++i)
        if (text.substr(8, 3) == months[i]) month = static_cast<int>(i);
    if (month < 0 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    std::tm tm{};
    tm.tm_year = *year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = *day;
    tm.tm_hour = *hour;
    tm.tm_min = *minute;
    tm.tm_sec = *second;
    return static_cast<std::int64_t>(timegm(&tm));
}

namespace {

// The chain curl collected with CURLOPT_CERTINFO, the server's own first;
// its "Cert:" entry is the certificate in PEM.
Certificate serverCertificateOf(CURL* easy) {
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &info) != CURLE_OK || info == nullptr || info->num_of_certs < 1)
        return {};
    for (const curl_slist* item = info->certinfo[0]; item != nullptr; item = item->next) {
        const std::string_view entry = item->data;
        if (entry.starts_with("Cert:")) return Certificate::fromPem(entry.substr(5));
    }
    return {};
}

}  // namespace

Response exchange(const Request& request) {
    initialiseCurlOnce();
    Response response;
    Transfer transfer;
    transfer.request = &request;
    transfer.response = &response;

    // Outlives the handles: the easy handle must leave the roots' share first.
    std::shared_ptr<const TrustedRootSet> roots;
    CurlHandles h;
    h.easy = curl_easy_init();
    if (h.easy == nullptr) {
        response.error = error::outOfHandles;
        return response;
    }
    if (request.host.empty()) {
        response.error = error::invalidUrl;
        return response;
    }
    const auto target = lookUpHost(request.host, request.port);
    if (!target) {
        response.error = error::nameNotResolved;
        return response;
    }
    const std::string scheme = request.secure ? "https://" : "http://";
    const std::string url = scheme + request.host + ":" + std::to_string(request.port) +
                            (request.path.empty() || request.path.front() != '/' ? "/" : "") + request.path;
    const std::string connectTo = request.host + ":" + std::to_string(request.port) + ":" + target->first + ":" +
                                  std::to_string(target->second);
    h.connectTo = curl_slist_append(nullptr, connectTo.c_str());

    CURL* e = h.easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, request.secure ? "https" : "http");
    curl_easy_setopt(e, CURLOPT_CONNECT_TO, h.connectTo);
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_NONE);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>((request.resolveTimeout + request.connectTimeout).count()));
    if (request.secure) {
        curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3));
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
        roots = currentTrustedRoots();
        // A curl whose TLS library takes no such callback could trust no root at all.
        if (curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, addTrustedRoots) != CURLE_OK ||
            curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, roots.get()) != CURLE_OK) {
            response.error = error::internalError;
            return response;
        }
        if (request.keepServerCertificate)
            curl_easy_setopt(e, CURLOPT_CERTINFO, 1L);  // a resumed session would show no certificate
        else if (CURLSH* kept = roots->kept())
            curl_easy_setopt(e, CURLOPT_SHARE, kept);
    }
    if (!request.userAgent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, request.userAgent.c_str());
    for (const auto& line : request.headers) h.headers = curl_slist_append(h.headers, line.c_str());
    // curl would otherwise add "Expect: 100-continue" to larger bodies.
    h.headers = curl_slist_append(h.headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, h.headers);
    if (request.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(request.body.data()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else if (request.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body.empty()) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(request.body.data()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
    }
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl_easy_perform(e);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    if (const auto date = response.header("Date")) response.date = parseHttpDate(*date);
    if (request.secure && request.keepServerCertificate) response.serverCertificate = serverCertificateOf(e);

    if (transfer.tooLarge) {
        response.bodyTooLarge = true;
        response.error = error::invalidServerResponse;
    } else if (transfer.stalled) {
        response.error = error::timeout;
    } else if (transfer.cancelled) {
        response.error = error::operationCancelled;
    } else {
        response.error = mapCurlError(code);
        // After the request went out, curl's "unsupported protocol" is an
        // answer that is no HTTP (it refuses HTTP/0.9): WinHTTP calls that
        // an invalid server response, not a scheme it does not know.
        long sent = 0;
        if (code == CURLE_UNSUPPORTED_PROTOCOL && curl_easy_getinfo(e, CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK &&
            sent > 0)
            response.error = error::invalidServerResponse;
    }
    response.timedOut = response.error == error::timeout;
    response.completed = response.error == 0;
    if (!response.completed && !response.body.empty()) {
        sodium_memzero(response.body.data(), response.body.size());
        response.body.clear();
    }
    return response;
}

}  // namespace platform::http

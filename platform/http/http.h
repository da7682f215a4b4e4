#pragma once
// HTTPS exchanges of the stand-in machine, where Windows code would use
// WinHTTP or WinINet (plain HTTP only when a request says so, for loopback
// tests of callers that allow it). Played by libcurl, one exchange per call on the calling thread:
// - HTTPS with TLS 1.2 or 1.3 (plain HTTP only when a request asks for it),
//   no redirects followed, no cookies, no server authentication, no proxy, no
//   `Expect: 100-continue`.
// - Host names resolve only through the host table `network/hosts` of the
//   root: lines `name[:port] 127.0.0.1:port`. A name without a line fails with
//   12007 (name not resolved): the stand-in never reaches another machine. The
//   connection goes to the loopback port while TLS still checks the
//   certificate for the real name.
// - Trusted roots are the PEM files in `certificates/root/` of the root (the
//   machine's certificate store, shared with code signing), never the host's,
//   under the store's rule as code signing keeps it: a store or a file another
//   account could write, or a link, holds no root.
//   They are read on every exchange, so a change counts at the next one, and
//   decoded once per text of the store (`http/internal/trusted_root_set.h`)
//   into each connection's own certificate store, with what curl would have
//   decoded from the same text as its CA file.
// - TLS sessions are kept for the process, as Schannel keeps a client's: a
//   later handshake with the same server (name, port and trusted roots: each
//   text of the store keeps its own sessions and connections) resumes one.
//   Connections the server leaves open are kept too, as WinINet keeps them
//   alive: a later exchange with the same server goes on one, without a
//   handshake. An exchange that keeps the server's certificate always makes
//   a connection and a full handshake of its own, so the certificate is
//   there to read.
// - Time-outs per phase: resolve + connect, then send and receive as phases
//   without progress (checked between chunks, about once a second when idle).
// - A `Content-Length` above the answer limit stops the exchange before the
//   body is read; a body that grows past it stops it too (`bodyTooLarge`).
// - Progress is reported and cancel asked between chunks; a body sink takes
//   downloads without keeping them in memory.
// - Failures are WinHTTP numbers: 12002 time-out, 12007 name not resolved,
//   12017 cancelled, 12029 cannot connect, 12030 connection error, 12152
//   invalid answer (also an answer over its limit), 12175 TLS failure.
//
// Tests use `tests/servers/scripted_https.py` through
// `testing_support::ScriptedServer`: a certificate made for the name, trusted
// by the test machine, and a host-table line that sends the name to it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/win_error.h"
#include "platform/signing/code_signing.h"

namespace platform::http {

namespace error {
inline constexpr WinCode outOfHandles = 12001;
inline constexpr WinCode timeout = 12002;
inline constexpr WinCode internalError = 12004;
inline constexpr WinCode invalidUrl = 12005;
inline constexpr WinCode unrecognizedScheme = 12006;
inline constexpr WinCode nameNotResolved = 12007;
inline constexpr WinCode operationCancelled = 12017;
inline constexpr WinCode cannotConnect = 12029;
inline constexpr WinCode connectionError = 12030;
inline constexpr WinCode invalidServerResponse = 12152;
inline constexpr WinCode secureFailure = 12175;
}  // namespace error

struct Request {
    std::string method = "POST";
    std::string host;
    std::uint16_t port = 443;
    std::string path = "/";                 // with its query
    std::vector<std::string> headers;       // "Name: value", no line ends
    std::vector<std::uint8_t> body;
    bool secure = true;
    std::string userAgent;
    std::chrono::milliseconds resolveTimeout{8000};
    std::chrono::milliseconds connectTimeout{8000};
    std::chrono::milliseconds sendTimeout{8000};
    std::chrono::milliseconds receiveTimeout{8000};
    // Largest body kept; a Content-Length above it, or more bytes, fails the
    // exchange with bodyTooLarge (status kept).
    std::uint64_t answerLimit = 2097152;
    // Called between chunks with bytes sent/total and received/total (total
    // 0 when unknown); answering false cancels (operationCancelled).
    std::function<bool(std::uint64_t sent, std::uint64_t sendTotal, std::uint64_t received, std::uint64_t receiveTotal)>
        progress;
    // When set, body bytes go here instead of into the response (downloads);
    // answering false cancels.
    std::function<bool(const std::uint8_t* data, std::size_t size)> bodySink;
    // Called with the code of each status line as it arrives, before its
    // headers and body (a sink can then tell an answer's body from another's).
    std::function<void(int status)> onStatusLine;
    // WINHTTP_OPTION_SERVER_CERT_CONTEXT: keep the certificate the server
    // presented (only when the connection was trusted).
    bool keepServerCertificate = false;
};

struct Response {
    bool completed = false;          // a whole answer arrived within its limits
    WinCode error = 0;               // WinHTTP number of the failure, 0 when none
    bool timedOut = false;           // error == timeout
    bool bodyTooLarge = false;
    int status = 0;                  // HTTP status, 0 when no status line was read
    std::vector<std::pair<std::string, std::string>> headers;  // as received
    std::vector<std::uint8_t> body;
    std::optional<std::int64_t> date;  // the Date header, Unix seconds
    Certificate serverCertificate;     // with keepServerCertificate, once a secure connection stood

    std::optional<std::string> header(std::string_view name) const;  // first, ignoring case
};

// One exchange on the calling thread.
Response exchange(const Request& request);

// Parses an RFC 7231 IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT").
std::optional<std::int64_t> parseHttpDate(std::string_view text);

// ---- the machine's network settings ------------------------------------
// Host table: "<root>/network/hosts" lines "name[:port] 127.0.0.1:port".
void addHostEntry(std::string_view name, std::uint16_t port, std::uint16_t loopbackPort);
// Trusted roots: PEM files in "<root>/certificates/root/" (shared with code
// signing). Adds one certificate file's PEM text under a name.
void addTrustedRoot(std::string_view fileName, std::string_view pem);

}  // namespace platform::http

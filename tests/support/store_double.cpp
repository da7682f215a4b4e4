/*
 * Starts a Python store server as a child process, points a host name at its port and steers it
 * through small HTTP calls on a second port. Construction does all the setup in order:
 * certificate, arguments, start, reading the two ports, host entry. After that the methods build a
 * JSON command by hand, send it through one shared function that throws on anything but a 200
 * answer, and pick what they need from the reply. The same function works without the object,
 * given only the control port.
 */
#include "support/store_double.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <juce_core/juce_core.h>

#include "platform/http/http.h"
#include "support/jws.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "support/update_packages.h"

namespace fs = std::filesystem;

namespace testing_support {
namespace {

std::string fromHex(const std::string& hex) {
    std::string bytes;
    // Two digits make one byte, so "7b7d" gives "{}". A single digit left over at the end is
    // dropped, and a pair that std::stoi cannot read throws.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

// The first header with a matching name wins; later ones of the same name are reached only through
// the headers field.
std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name)) return value;
    return std::nullopt;
}

StoreDouble::StoreDouble(const std::string& hostName, std::uint16_t publicPort)
    : process_("nexory-store"), hostName_(hostName), publicPort_(publicPort) {
    // The host name is part of the certificate's file name, so doubles for different hosts in one
    // test do not share a file.
    process_.makeTrustedCertificate(hostName, "store-double-" + hostName + ".pem");
    std::vector<std::string> args{"--cert", process_.certificate().string(), "--key", process_.privateKey().string()};
    // Each signing key is optional: its option is left out when the build made no such file, and
    // the double still starts.
    if (const fs::path key = statementPrivateKey(); fs::exists(key)) args.insert(args.end(), {"--statement-key", key.string()});
    if (const fs::path key = legacyPrivateKey(); fs::exists(key)) args.insert(args.end(), {"--legacy-key", key.string()});
    if (const fs::path key = clientAuthKeyFile(); fs::exists(key)) args.insert(args.end(), {"--client-key", key.string()});
    // What the download server's update module signs and packs with.
    if (const fs::path key = feedSignerKeyFile(); fs::exists(key)) args.insert(args.end(), {"--feed-key", key.string()});
    if (const fs::path key = packageSignerKeyFile(); fs::exists(key))
        args.insert(args.end(), {"--package-key", key.string()});
    args.insert(args.end(), {"--tools", (buildDir() / "tools").string(), "--pki", testPkiDir().string()});
    if (const fs::path media = catalogueMediaFolder(); fs::is_directory(media)) args.insert(args.end(), {"--media", media.string()});
    if (const fs::path archives = catalogueArchivesFolder(); fs::is_directory(archives))
        args.insert(args.end(), {"--archives", archives.string()});
    const std::string line =
        process_.start(sourceDir() / "tests" / "servers" / "store" / "store_double.py", args, "the store double");
    // The script reports its ports in one line, such as "PORT 40001 CONTROL 40002". Both numbers
    // must be read, or the constructor throws and the process member is destroyed with it.
    if (std::sscanf(line.c_str(), "PORT %hu CONTROL %hu", &port_, &controlPort_) != 2)
        throw std::runtime_error("the store double did not start");
    // This has to come last, since the port is known only once the script has reported it.
    platform::http::addHostEntry(hostName, publicPort, port_);
}

std::string StoreDouble::origin() const {
    // Port 443 is the default for https and is left out; 8443 would give an origin ending in
    // ":8443".
    return "https://" + hostName_ + (publicPort_ == 443 ? "" : ":" + std::to_string(publicPort_));
}

std::string StoreDouble::control(const std::string& method, const std::string& path, const std::string& body) const {
    return controlStoreDouble(controlPort_, method, path, body);
}

std::string controlStoreDouble(std::uint16_t controlPort, const std::string& method, const std::string& path,
                               const std::string& body) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("no socket for the store double's control");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(controlPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot reach the store double's control");
    }
    // "Connection: close" matters: the reading loop below has no other sign of the answer's end
    // than the closed connection.
    const std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                                "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // A send may take only part of the request, so the rest is sent from where it stopped.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the test program. A broken send is not reported here; the check of the answer decides.
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char buffer[8192];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    const auto split = answer.find("\r\n\r\n");
    // In "HTTP/1.1 200 OK" the status code is the three characters from index 9. The length is
    // tested first because substr throws when it starts past the end.
    if (!answer.starts_with("HTTP/1.") || answer.size() < 12 || answer.substr(9, 3) != "200" || split == std::string::npos)
        throw std::runtime_error("store double control " + path + " failed: " + answer.substr(0, answer.find("\r\n")));
    return answer.substr(split + 4);
}

void StoreDouble::queue(const std::string& path, const std::string& answersJson) {
    // The path is escaped, but answersJson goes in as it is and must already be a valid JSON
    // array.
    control("POST", "/queue", "{\"path\":" + jsonString(path) + ",\"answers\":" + answersJson + "}");
}

void StoreDouble::setClockOffset(long long seconds) {
    control("POST", "/clock", "{\"offset_seconds\":" + std::to_string(seconds) + "}");
}

void StoreDouble::acceptTokens(const std::string& kind, const std::vector<std::string>& tokens) {
    std::string list = "[";
    // A comma goes before every token but the first: kind "usage" with tokens a and b sends
    // {"usage":["a","b"]}, and no tokens send an empty list.
    for (std::size_t i = 0; i < tokens.size(); ++i) list += (i ? "," : "") + jsonString(tokens[i]);
    control("POST", "/tokens", "{" + jsonString(kind) + ":" + list + "]}");
}

void StoreDouble::setCatalogue(const std::string& documentJson) { control("POST", "/catalogue", documentJson); }
void StoreDouble::addAccount(const StoreAccount& account) {
    control("POST", "/accounts",
            "{\"email\":" + jsonString(account.email) + ",\"password\":" + jsonString(account.password) +
                ",\"token\":" + jsonString(account.token) + ",\"name\":" + jsonString(account.name) +
                ",\"sub\":" + jsonString(account.sub) + ",\"lifetime\":" + std::to_string(account.lifetime) +
                ",\"revoked\":" + (account.revoked ? "true" : "false") + "}");
}

void StoreDouble::addCode(const std::string& code, const std::string& verifier, const std::string& email) {
    control("POST", "/codes",
            "{\"code\":" + jsonString(code) + ",\"verifier\":" + jsonString(verifier) + ",\"email\":" +
                jsonString(email) + "}");
}

std::string StoreDouble::lastEmailCode(const std::string& email) const {
    const juce::var sent = juce::JSON::parse(juce::String(control("GET", "/email-codes")));
    std::string digits;
    // The loop runs on after a match, so the latest entry for the address replaces earlier ones.
    if (const auto* list = sent.getArray())
        for (const auto& entry : *list)
            if (entry["email"].toString().toStdString() == email) digits = entry["digits"].toString().toStdString();
    return digits;
}

std::string StoreDouble::siteCode(const std::string& email, const std::string& challenge) const {
    const juce::var answer = juce::JSON::parse(juce::String(
        control("POST", "/site-code", "{\"email\":" + jsonString(email) + ",\"challenge\":" + jsonString(challenge) + "}")));
    // An answer without a "code" property gives an empty string, not an exception.
    return answer["code"].toString().toStdString();
}

std::string browserStandin() { return (sourceDir() / "tests" / "servers" / "store" / "browser_standin.py").string(); }

std::string StoreDouble::statement(const std::string& email, const std::string& machine, const std::string& key,
                                   const std::string& claimsJson, long long issuedAt) const {
    std::string command = "{\"email\":" + jsonString(email) + ",\"machine\":" + jsonString(machine) +
                          ",\"key\":" + jsonString(key) + ",\"claims\":" + claimsJson;
    // Zero or a negative time leaves the field out, which leaves the choice of time to the double.
    if (issuedAt > 0) command += ",\"issued_at\":" + std::to_string(issuedAt);
    const std::string answer = control("POST", "/statement", command + "}");
    // This is a plain text search, so it depends on exactly one space after the colon. The 14
    // below is the length of the searched text, and the value runs to the next quote without
    // unescaping, so it must hold no escaped characters.
    const auto start = answer.find("\"statement\": \"");
    if (start == std::string::npos) throw std::runtime_error("no statement from the store double");
    const auto from = start + 14;
    return answer.substr(from, answer.find('"', from) - from);
}

void StoreDouble::reset() { control("POST", "/reset", "{}"); }

std::vector<RecordedRequest> StoreDouble::requests() const { return parseRecordedRequests(control("GET", "/requests.txt")); }

// Reads a line format in which a "REQUEST method path hex" line opens a request and the "H name:
// value" lines after it belong to that request. Header lines before the first request, and lines
// of other kinds, are skipped.
std::vector<RecordedRequest> parseRecordedRequests(const std::string& text) {
    std::vector<RecordedRequest> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("REQUEST ")) {
            RecordedRequest r;
            std::istringstream words(line.substr(8));
            std::string hex;
            // The words are split at white space, so a path must come without spaces. The body is
            // in hex to keep line breaks and binary bytes out of the format, and "-" stands for an
            // empty one.
            words >> r.method >> r.path >> hex;
            if (hex != "-") r.body = fromHex(hex);
            result.push_back(std::move(r));
        } else if (line.starts_with("H ") && !result.empty()) {
            // The search starts behind "H " and takes the first ": ", so a value may hold more of
            // them. "H Date: x" has it at index 6, which gives the name "Date" and the value "x".
            const auto colon = line.find(": ", 2);
            if (colon != std::string::npos)
                result.back().headers.emplace_back(line.substr(2, colon - 2), line.substr(colon + 2));
        }
    }
    return result;
}

std::filesystem::path catalogueMediaFolder() { return buildDir() / "generated" / "catalogue-media"; }

std::filesystem::path catalogueArchivesFolder() { return buildDir() / "generated" / "catalogue-archives"; }

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Without the unsigned value, UTF-8 bytes from 0x80 up would be negative where char is
        // signed and be escaped as control characters. They pass through unchanged instead.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace testing_support

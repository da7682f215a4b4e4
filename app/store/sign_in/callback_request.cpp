// Reading and checking the site's redirect to the loopback listener.
#include <juce_core/juce_core.h>

#include <sodium.h>

#include "app/core/text_checks.h"
#include "app/store/sign_in/browser_sign_in.h"
#include "common/tvrc/tvrc_wipe.h"

namespace torva::nexory::nexoryweb {

namespace {

// Checked before each read, so head can exceed it by one piece at most: 16383 + 1024 = 17407
// bytes.
constexpr std::size_t headLimit = 16383;
constexpr std::string_view requestStart = "GET /nexory/callback?";
constexpr std::string_view requestEnd = " HTTP/1.1";

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

bool endsWith(std::string_view text, std::string_view end) {
    // The size check comes first: without it the unsigned subtraction would wrap and substr would
    // throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool stateMatches(std::string_view parameter, std::string_view state) {
    constexpr std::string_view name = "state=";
    // The lengths are settled first, 6 + 64 = 70 for the parameter, so the comparison below cannot
    // read past either text.
    if (parameter.size() != name.size() + 64 || !startsWith(parameter, name) || state.size() != 64) return false;
    // All 64 bytes are always compared.
    return sodium_memcmp(parameter.data() + name.size(), state.data(), 64) == 0;
}

// Exactly one Host header, naming 127.0.0.1 and the listener's port.
bool hostMatches(std::string_view headers, int port) {
    const std::string wanted = "127.0.0.1:" + std::to_string(port);
    int found = 0;
    bool good = false;
    std::size_t at = 0;
    while (at < headers.size()) {
        std::size_t end = headers.find("\r\n", at);
        if (end == std::string_view::npos) end = headers.size();
        const std::string_view line = headers.substr(at, end - at);
        if (line.empty()) break;
        if (line.size() >= 5 && line[4] == ':' &&
            juce::String(std::string(line.substr(0, 4))).equalsIgnoreCase("host")) {
            ++found;
            std::string_view value = line.substr(5);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            // Only leading blanks were dropped, so a value with a trailing space fails. Two Host
            // lines fail at the end through found, even if both are right.
            good = !value.empty() && value == wanted;
        }
        at = end + 2;
    }
    return found == 1 && good;
}

}  // namespace

HeadState readRequest(juce::StreamingSocket& connection, std::string& head) {
    // Holds parts of the request, the code and state included, so each way out wipes it.
    char piece[1024];
    for (;;) {
        if (head.size() > headLimit) {
            tvrc::wipe(piece, sizeof piece);
            return HeadState::failed;
        }
        // Nothing to read just now: what has come stays in head, and the next call goes on from
        // there.
        if (connection.waitUntilReady(true, 0) <= 0) break;
        const int got = connection.read(piece, static_cast<int>(sizeof piece), false);
        if (got <= 0) {
            tvrc::wipe(piece, sizeof piece);
            return HeadState::failed;
        }
        head.append(piece, static_cast<std::size_t>(got));
        // Tested on the whole head, so an end split over two reads, CR LF and then CR LF, is still
        // found.
        if (endsWith(head, "\r\n\r\n")) break;
    }
    tvrc::wipe(piece, sizeof piece);
    return endsWith(head, "\r\n\r\n") ? HeadState::complete : HeadState::incomplete;
}

bool isStartRequest(std::string_view head, int port) {
    const std::size_t lineEnd = head.find("\r\n");
    return lineEnd != std::string_view::npos && head.substr(0, lineEnd) == "GET /nexory/start HTTP/1.1" &&
           hostMatches(head.substr(lineEnd + 2), port);
}

std::string parseCallback(std::string_view head, int port, std::string_view state) {
    const std::size_t lineEnd = head.find("\r\n");
    if (lineEnd == std::string_view::npos) return {};
    const std::string_view line = head.substr(0, lineEnd);
    if (!startsWith(line, requestStart) || !endsWith(line, requestEnd) ||
        line.size() < requestStart.size() + requestEnd.size())
        return {};
    // The length test above keeps this subtraction from wrapping.
    const std::string_view query = line.substr(requestStart.size(), line.size() - requestStart.size() - requestEnd.size());
    // Splits at the first "&" only. A third parameter stays in the second part and spoils it: in
    // "code=...&x=1" the text after "code=" is too long for a code.
    const std::size_t amp = query.find('&');
    if (query.empty() || amp == std::string_view::npos) return {};
    const std::string_view first = query.substr(0, amp);
    const std::string_view second = query.substr(amp + 1);
    // The two parameters may come in either order; the one that is not the state must be the code
    // or the error.
    const bool stateFirst = startsWith(first, "state=");
    const std::string_view statePart = stateFirst ? first : second;
    const std::string_view other = stateFirst ? second : first;
    if (!stateMatches(statePart, state)) return {};

    std::string result;
    if (other == "error=cancelled")
        result = "cancelled";
    else if (startsWith(other, "code=") && isHex64(other.substr(5)))
        result = std::string(other.substr(5));
    else
        return {};

    if (!hostMatches(head.substr(lineEnd + 2), port)) {
        // The code was already copied out, so it is wiped before the refusal.
        tvrc::wipeBytes(result);
        return {};
    }
    return result;
}

}  // namespace torva::nexory::nexoryweb

/*
 * Decides which addresses the updater will use, by plain checks on the text without any lookup.
 * acceptAddress tests length, scheme and bytes, then passes what authorityOf cuts out to
 * acceptAuthority; zipName builds on both for archive addresses. authorityOf trusts its input to
 * start with the eight bytes of the scheme, so its result means something only for an address that
 * is accepted or is being checked.
 */
#include "app/update/feed_addresses.h"

#include <cctype>

namespace torva::nexory::updates {
namespace {

bool portAccepted(std::string_view port) {
    // Five digits at most keep the value under 100000, so it cannot overflow. Leading zeros pass:
    // "00443" is 443.
    if (port.empty() || port.size() > 5) return false;
    unsigned value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

// Nothing, or ':' and a port.
bool portPartAccepted(std::string_view rest) {
    if (rest.empty()) return true;
    return rest.front() == ':' && portAccepted(rest.substr(1));
}

bool endsWithZip(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view tail = name.substr(name.size() - 4);
    return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'z' &&
           std::tolower(static_cast<unsigned char>(tail[2])) == 'i' &&
           std::tolower(static_cast<unsigned char>(tail[3])) == 'p';
}

}  // namespace

std::string_view authorityOf(std::string_view address) {
    // substr throws when it starts past the end, so shorter text must return here.
    if (address.size() < 8) return {};
    const std::string_view rest = address.substr(8);
    return rest.substr(0, rest.find_first_of("/?"));
}

bool acceptAuthority(std::string_view authority) {
    if (authority.empty()) return false;
    if (authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view literal = authority.substr(1, close - 1);
        if (literal.empty() || literal.find(':') == std::string_view::npos) return false;
        // A zone suffix with '%' is refused by this character set.
        for (const char c : literal)
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        return portPartAccepted(authority.substr(close + 1));
    }
    const auto colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty()) return false;
    // '@' is not in the set, so "user@host" is refused.
    for (const char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') return false;
    // The port part starts at the first colon, so "a:1:2" fails on the second one.
    return colon == std::string_view::npos || portPartAccepted(authority.substr(colon));
}

bool acceptAddress(std::string_view address) {
    // At least 9 bytes also makes the scheme loop's indexes valid.
    if (address.size() < 9 || address.size() > 2048) return false;
    static constexpr std::string_view scheme = "https://";
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7E || c == '"' || c == '#' || c == '<' || c == '>' || c == '\\') return false;
    }
    return acceptAuthority(authorityOf(address));
}

bool zipName(std::string_view address) {
    if (!acceptAddress(address)) return false;
    const std::size_t pathStart = 8 + authorityOf(address).size();
    if (pathStart >= address.size() || address[pathStart] != '/') return false;
    std::string_view path = address.substr(pathStart);
    path = path.substr(0, path.find('?'));
    // rfind always finds a slash, as the path starts with one. "/d/app.zip?v=1" leaves "app.zip";
    // a bare ".zip" has 4 characters and is refused.
    const std::string_view last = path.substr(path.rfind('/') + 1);
    return last.size() >= 5 && endsWithZip(last);
}

}  // namespace torva::nexory::updates

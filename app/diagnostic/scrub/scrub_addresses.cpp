// Passes 1 to 4 of the scrubber: web addresses, values after secret words,
// e-mail addresses, and identifiers, network addresses and tokens.
#include <algorithm>
#include <optional>

#include "app/diagnostic/scrub/internal/scrub_passes.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic::scrub {
namespace {

bool endsAddressBody(unsigned char c) {
    return isWhite(c) || c == '"' || c == '\'' || c == '<' || c == '>' || c == '|' || c == ')';
}

bool isSchemeByte(unsigned char c) { return isAlnum(c) || c == '+' || c == '-'; }

bool isHostByte(unsigned char c) { return isAlnum(c) || c == '.' || c == '-'; }

// Where the address body starts when a web address begins at `pos`.
std::optional<std::size_t> addressBody(std::string_view text, std::size_t pos) {
    // At least two scheme bytes are needed, so a single drive letter is not taken for a scheme;
    // the limit of 16 bounds the look-ahead at each word start.
    std::size_t scheme = 0;
    while (scheme < 16 && pos + scheme < text.size() && isSchemeByte(at(text, pos + scheme))) ++scheme;
    if (scheme >= 2 && text.substr(pos + scheme, 3) == "://") return pos + scheme + 3;
    if (startsWithNoCase(text, pos, "mailto:")) return pos + 7;
    if (startsWithNoCase(text, pos, "www.")) return pos;
    return std::nullopt;
}

}  // namespace

// Replaces each address by [url], except that the store's own https host stays readable. An
// address starts only where the byte before is not an ASCII letter or digit, and runs to a blank,
// quote, angle bracket, bar or closing parenthesis.
std::string webAddresses(Scrubber& scrubber, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const std::string ownHost = lowerAscii(scrubber.ownHost);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const bool starts = isAlnum(at(text, pos)) && (pos == 0 || !isAlnum(at(text, pos - 1)));
        const auto body = starts ? addressBody(text, pos) : std::nullopt;
        if (!body) {
            out.push_back(text[pos++]);
            continue;
        }
        std::size_t end = *body;
        while (end < text.size() && !endsAddressBody(at(text, end))) ++end;
        std::size_t hostEnd = *body;
        while (hostEnd < end && isHostByte(at(text, hostEnd))) ++hostEnd;
        const std::string host = lowerAscii(text.substr(*body, hostEnd - *body));
        const unsigned char afterHost = at(text, hostEnd);
        // The own host must match whole and be followed by the end, a path, a query or a fragment.
        // A port, a user part or a longer host name fails the test, and the entire address becomes
        // [url].
        const bool own = !ownHost.empty() && host == ownHost &&
                         (hostEnd == end || afterHost == '/' || afterHost == '?' || afterHost == '#') &&
                         equalsNoCase(text.substr(pos, *body - pos), "https://");
        if (own) {
            out += "https://";
            out += host;
            // The own host followed by "/" alone loses just the slash and is not counted; "/a" has
            // length 2 and becomes "/[url]".
            if (end - hostEnd >= 2) {
                out += "/[url]";
                count(scrubber, "url");
            }
        } else {
            out += "[url]";
            count(scrubber, "url");
        }
        pos = end;
    }
    return out;
}

namespace {

// In the order they are tried: a longer word that starts like a shorter one
// is reached when the shorter finds no separator.
constexpr std::string_view secretWords[] = {
    "password", "passwd", "pwd", "mot de passe", "token", "jeton", "secret", "api_key", "api-key", "apikey",
    "authorization", "bearer", "cookie", "licence key", "license key", "licensekey", "licence_key", "serial",
    "serial number", "activation code", "signature", "sig",
};

bool endsSecretValue(unsigned char c) {
    return isWhite(c) || c == '"' || c == '\'' || c == ',' || c == ';' || c == '&';
}

// The end of the masked input when `word` introduces a secret at `pos`.
std::optional<std::size_t> secretAfter(std::string_view text, std::size_t pos, std::string_view word) {
    if (!startsWithNoCase(text, pos, word)) return std::nullopt;
    std::size_t i = pos + word.size();
    // "tokens" is not "token": a letter or digit right after the word ends the attempt.
    if (i < text.size() && isAlnum(at(text, i))) return std::nullopt;
    // A quote here closes a quoted key, as in "password": "abc", where the returned end falls on
    // the last quote.
    if (at(text, i) == '"' || at(text, i) == '\'') ++i;
    std::size_t spaces = 0;
    while (at(text, i) == ' ') {
        ++i;
        ++spaces;
    }
    if (word == "bearer" && spaces > 0) {
        // "Bearer <credential>" needs no separator
    } else {
        const unsigned char c = at(text, i);
        // "::" is no separator, so a C++ name such as Token::parse stays, and the two signature
        // words accept "=" only.
        const bool separator =
            c == '=' || (c == ':' && at(text, i + 1) != ':' && word != "signature" && word != "sig");
        if (!separator || i >= text.size()) return std::nullopt;
        ++i;
    }
    while (at(text, i) == ' ' || at(text, i) == '"' || at(text, i) == '\'') ++i;
    const std::size_t valueStart = i;
    while (i < text.size() && !endsSecretValue(at(text, i))) ++i;
    if (i == valueStart) return std::nullopt;
    const std::string_view value = text.substr(valueStart, i - valueStart);
    // In "Authorization: Bearer abc" the value read so far is the scheme word, so the credential
    // after it is taken in too; otherwise it would stay in the text.
    if (equalsNoCase(value, "bearer") || equalsNoCase(value, "basic")) {
        while (at(text, i) == ' ') ++i;
        while (i < text.size() && !isWhite(at(text, i)) && at(text, i) != '"') ++i;
    }
    return i;
}

}  // namespace

// At each word start the first secret word that matches wins. Its own spelling is kept and the
// separator becomes "=", so "Token: abc" gives "Token=[secret]". A word may also start after an
// underscore, so "access_token=abc" is masked as well.
std::string secretValues(Scrubber& scrubber, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        bool masked = false;
        if (pos == 0 || !isAlnum(at(text, pos - 1))) {
            for (const std::string_view word : secretWords) {
                const auto end = secretAfter(text, pos, word);
                if (!end) continue;
                out.append(text.substr(pos, word.size()));
                out += "=[secret]";
                count(scrubber, "secret");
                pos = *end;
                masked = true;
                break;
            }
        }
        if (!masked) out.push_back(text[pos++]);
    }
    return out;
}

// Finds each "@" or its percent-encoded form "%40", then looks for the local part backwards in out
// and for the domain forwards in text. The local part is already written by then, so a match
// shrinks out before adding [email].
std::string emailAddresses(Scrubber& scrubber, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t sign = 0;
        if (text[pos] == '@')
            sign = 1;
        else if (text[pos] == '%' && startsWithNoCase(text, pos + 1, "40"))
            sign = 3;
        if (sign == 0) {
            out.push_back(text[pos++]);
            continue;
        }
        std::size_t local = out.size();
        while (local > 0 && isEmailChar(static_cast<unsigned char>(out[local - 1]))) --local;
        const std::size_t domainStart = pos + sign;
        std::size_t domainEnd = domainStart;
        while (domainEnd < text.size() &&
               (isWordByte(at(text, domainEnd)) || at(text, domainEnd) == '.' || at(text, domainEnd) == '-'))
            ++domainEnd;
        const std::string_view domain = text.substr(domainStart, domainEnd - domainStart);
        const std::size_t dot = domain.find('.');
        // Needs a local part and a domain whose first dot is neither first nor last and is
        // followed by a letter or digit, so "@" before a plain word such as "@param" stays.
        const bool address = local < out.size() && dot != std::string_view::npos && dot != 0 &&
                             dot != domain.size() - 1 && isAlnum(at(domain, dot + 1));
        if (!address) {
            out.push_back(text[pos++]);
            continue;
        }
        out.resize(local);
        out += "[email]";
        count(scrubber, "email");
        pos = domainEnd;
    }
    return out;
}

namespace {

std::size_t hexRun(std::string_view text, std::size_t pos) {
    std::size_t n = 0;
    while (isHex(at(text, pos + n)) && pos + n < text.size()) ++n;
    return n;
}

// hexRun must give exactly 8, 4, 4, 4 and 12 digits, so a longer run of hex digits in any group
// refuses the match. Braces around the GUID stay in the text.
std::optional<std::size_t> guidAt(std::string_view text, std::size_t pos) {
    constexpr std::size_t groups[] = {8, 4, 4, 4, 12};
    std::size_t i = pos;
    for (std::size_t g = 0; g < 5; ++g) {
        if (g > 0) {
            if (at(text, i) != '-') return std::nullopt;
            ++i;
        }
        if (hexRun(text, i) != groups[g]) return std::nullopt;
        i += groups[g];
    }
    if (i < text.size() && isAlnum(at(text, i))) return std::nullopt;
    return i;
}

std::optional<std::size_t> sidAt(std::string_view text, std::size_t pos) {
    // This prefix marks machine and domain accounts; built-in ones such as S-1-5-18 do not match
    // here.
    if (!startsWithNoCase(text, pos, "S-1-5-21-")) return std::nullopt;
    std::size_t i = pos + 9;
    while (i < text.size() && (isAlnum(at(text, i)) || at(text, i) == '-')) ++i;
    return i;
}

std::optional<std::size_t> macAt(std::string_view text, std::size_t pos) {
    std::size_t i = pos;
    for (int g = 0; g < 6; ++g) {
        if (g > 0) {
            if (at(text, i) != ':' && at(text, i) != '-') return std::nullopt;
            ++i;
        }
        if (i + 2 > text.size() || !isHex(at(text, i)) || !isHex(at(text, i + 1))) return std::nullopt;
        i += 2;
    }
    // A further ":" means more than six groups, as in an IPv6 address of two-digit groups, which
    // is left to ipv6At.
    if (i < text.size() && (isAlnum(at(text, i)) || at(text, i) == ':')) return std::nullopt;
    return i;
}

// Counts groups, colons and "::" over the longest run of hex digits and colons, then accepts eight
// full groups or a compressed form. A time such as 12:34:56 has two colons but three groups and no
// "::", so it is refused.
std::optional<std::size_t> ipv6At(std::string_view text, std::size_t pos) {
    const bool startsCompressed = at(text, pos) == ':' && at(text, pos + 1) == ':';
    if (!isHex(at(text, pos)) && !startsCompressed) return std::nullopt;
    std::size_t i = pos;
    int colons = 0;
    int doubles = 0;
    int groups = 0;
    while (i < text.size() && (isHex(at(text, i)) || at(text, i) == ':')) {
        if (at(text, i) == ':') {
            if (at(text, i + 1) == ':') {
                ++doubles;
                colons += 2;
                i += 2;
            } else {
                ++colons;
                ++i;
            }
            continue;
        }
        const std::size_t digits = hexRun(text, i);
        if (digits > 4) return std::nullopt;
        ++groups;
        i += digits;
    }
    if (doubles > 1 || colons < 2) return std::nullopt;
    if (i < text.size() && isWordByte(at(text, i))) return std::nullopt;
    if (doubles == 0) {
        if (groups != 8) return std::nullopt;
    } else {
        // Compressed text can also be code, such as "a::b", so only usual address beginnings pass,
        // with at least two groups unless it is the loopback "::1".
        const std::string start = lowerAscii(text.substr(pos, 4));
        const bool loopback = start.starts_with("::1");
        const bool usual = start.starts_with("fe80") || start.starts_with("fd") || start.starts_with("fc") ||
                           start.starts_with("2") || loopback;
        if (groups < 1 || !usual || (groups < 2 && !loopback)) return std::nullopt;
    }
    // The zone after "%" belongs to the address, so fe80::1%eth0 is taken whole.
    if (at(text, i) == '%' && i < text.size()) {
        while (i < text.size() && !isWhite(at(text, i)) && at(text, i) != '"' && at(text, i) != ')' &&
               at(text, i) != ']')
            ++i;
    }
    return i;
}

std::optional<std::size_t> ipv4At(std::string_view text, std::size_t pos) {
    // Starting after a dot would find four numbers inside a longer dotted row: 1.2.3.4.5 is
    // refused from its first number by the check at the end, and from its second by this one.
    if (!isDigit(at(text, pos)) || (pos > 0 && at(text, pos - 1) == '.')) return std::nullopt;
    std::size_t i = pos;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at(text, i) != '.') return std::nullopt;
            ++i;
        }
        int value = 0;
        std::size_t digits = 0;
        while (digits < 3 && i < text.size() && isDigit(at(text, i))) {
            value = value * 10 + (at(text, i) - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || value > 255) return std::nullopt;
    }
    if (i < text.size() && (isWordByte(at(text, i)) || (at(text, i) == '.' && isDigit(at(text, i + 1)))))
        return std::nullopt;
    return i;
}

// Four dotted numbers read as an IPv4 address, but the programs' own
// versions have four numbers too ("1.0.64.0"): right after a word that ends
// in "nexory" ("Harbelle Nexory 1.0.64.0", "TorvaNexory 1.0.64.0 started")
// or in "version" or "build", with at most a few blanks, ":", "=" or "("
// between ("version (1.0.70.0)", "nexoryVersion=1.0.64.0"), they are a
// version and stay.
bool versionFollowsLabel(std::string_view text, std::size_t pos) {
    std::size_t i = pos;
    for (int skipped = 0; i > 0 && skipped < 4; ++skipped) {
        const unsigned char c = at(text, i - 1);
        if (c != ' ' && c != ':' && c != '=' && c != '(') break;
        --i;
    }
    if (i == pos) return false;
    std::size_t start = i;
    while (start > 0 && isLetter(at(text, start - 1))) --start;
    const std::string word = lowerAscii(text.substr(start, i - start));
    auto endsWith = [&word](std::string_view tail) {
        return word.size() >= tail.size() && word.compare(word.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith("nexory") || endsWith("version") || endsWith("build");
}

enum class CharClass { digit, upper, lower };

// Other bytes keep the previous class, so "/", "_" or "-" does not count as a change in tokenAt.
CharClass classOf(unsigned char c, CharClass previous) {
    if (isDigit(c)) return CharClass::digit;
    if (isUpper(c)) return CharClass::upper;
    if (isLowerLetter(c)) return CharClass::lower;
    return previous;
}

// The end of a token that starts at `pos`, when the word looks like one.
std::optional<std::size_t> tokenAt(std::string_view text, std::size_t pos) {
    if (!isAlnum(at(text, pos))) return std::nullopt;
    const bool jwt = startsWithNoCase(text, pos, "eyJ");
    // First scan: L is the length, D the digits, A the letters, U the capitals, H the hex digits,
    // S the hyphens, R the longest run of letters and digits, and G the hyphen-separated groups
    // with at least three of them.
    std::size_t L = 0, D = 0, A = 0, U = 0, H = 0, S = 0, R = 0, G = 0;
    std::size_t run = 0, groupAlnum = 0;
    std::size_t i = pos;
    for (; i < text.size(); ++i) {
        const unsigned char c = at(text, i);
        const bool member = isAlnum(c) || c == '_' || c == '-' || c == '+' || c == '=' || (c == '.' && jwt);
        if (!member) break;
        ++L;
        if (isDigit(c)) ++D;
        if (isLetter(c)) ++A;
        if (isUpper(c)) ++U;
        if (isHex(c)) ++H;
        if (isAlnum(c)) {
            ++run;
            ++groupAlnum;
            R = std::max(R, run);
        } else {
            run = 0;
        }
        if (c == '-') {
            ++S;
            if (groupAlnum >= 3) ++G;
            groupAlnum = 0;
        }
    }
    if (groupAlnum >= 3) ++G;
    const std::size_t firstEnd = i;

    // Second scan: it also takes "/", and counts in T how often the kind of character changes,
    // since random text changes often and words seldom.
    std::size_t L2 = 0, T = 0;
    CharClass previous = classOf(at(text, pos), CharClass::lower);
    std::size_t j = pos;
    for (; j < text.size(); ++j) {
        const unsigned char c = at(text, j);
        if (!(isAlnum(c) || c == '/' || c == '+' || c == '=' || c == '_' || c == '-')) break;
        ++L2;
        const CharClass current = classOf(c, previous);
        if (j > pos && current != previous) ++T;
        previous = current;
    }
    const std::size_t secondEnd = j;

    // Mangled C++ names ("_ZN7juce6String...") in stacks are no tokens.
    const bool mangled = text.substr(pos, 2) == "ZN" || (at(text, pos) == 'Z' && pos > 0 && at(text, pos - 1) == '_');
    // The second test wants at least one digit in eight characters, so a long word with few digits
    // stays. AB12-CD34-EF56-GH78 passes the last one: L is 19, S 3, G 4 and D 8, and U plus D is
    // 16, which equals L minus S.
    if ((jwt && L >= 12) || (R >= 20 && D >= 4 && A >= 4 && S <= 1 && 8 * D >= L && !mangled) ||
        (L >= 20 && H == L && D >= 4) || (G >= 4 && S >= 3 && L >= 16 && U + D >= L - S && D >= 2))
        return firstEnd;
    // At least two changes in five characters: 20 characters need a T of 8 or more. The end is
    // that of the second scan, since "/" may be inside.
    if (L2 >= 20 && 5 * T >= 2 * L2 && D >= 1 && !mangled) return secondEnd;
    if (R >= 40 && D >= 8 && !mangled) return firstEnd;
    return std::nullopt;
}

}  // namespace

// Tries the forms only where the previous byte is not part of a word, so a match does not begin in
// the middle of one. The order decides the label: an upper-case GUID would also pass the grouped
// test in tokenAt, but guidAt comes first and makes it [id].
std::string identifiers(Scrubber& scrubber, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (pos > 0 && isWordByte(at(text, pos - 1))) {
            out.push_back(text[pos++]);
            continue;
        }
        std::optional<std::size_t> end;
        const char* label = nullptr;
        const char* key = nullptr;
        if ((end = guidAt(text, pos)) || (end = sidAt(text, pos))) {
            label = "[id]";
            key = "id";
        } else if ((end = macAt(text, pos))) {
            label = "[mac]";
            key = "ip";
        } else if ((end = ipv6At(text, pos))) {
            label = "[ip]";
            key = "ip";
        } else if ((end = ipv4At(text, pos))) {
            if (versionFollowsLabel(text, pos)) {
                out.append(text.substr(pos, *end - pos));
                pos = *end;
                continue;
            }
            label = "[ip]";
            key = "ip";
        } else if ((end = tokenAt(text, pos))) {
            label = "[token]";
            key = "token";
        }
        if (!end) {
            out.push_back(text[pos++]);
            continue;
        }
        out += label;
        count(scrubber, key);
        pos = *end;
    }
    return out;
}

}  // namespace torva::nexory::diagnostic::scrub

/*
 * Replaces private parts of a free text by fixed labels, one pass for each kind, all working in
 * place on the same string. scrubDetail runs the passes in a set order, with the names gathered by
 * privateWords, and cuts to the byte budget last, so that a cut cannot leave half a secret that no
 * pass would recognise. Each pass scans from left to right and goes on behind the label it wrote.
 * The character tests cover ASCII only, so they do not depend on the locale, and the bytes of
 * other UTF-8 letters count as neither letter nor digit.
 */
#include "app/reports/incidents/incident_scrub.h"

#include <array>
#include <string_view>

#include "app/reports/incidents/incident_texts.h"
#include "platform/base/machine.h"
#include "platform/base/win_path.h"

namespace torva::nexory::incidents {
namespace {

bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool decimalDigit(char c) { return c >= '0' && c <= '9'; }
bool hexDigit(char c) { return decimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool tokenChar(char c) { return alnum(c) || c == '+' || c == '-' || c == '=' || c == '_'; }
bool localPartChar(char c) { return alnum(c) || c == '%' || c == '+' || c == '-' || c == '.' || c == '_'; }
bool domainChar(char c) { return alnum(c) || c == '.' || c == '-'; }
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool matchesAt(const std::string& text, std::size_t at, std::string_view word) {
    // Tested first, so that the loop never reads past the end of the text.
    if (at + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (fold(text[at + i]) != fold(word[i])) return false;
    return true;
}

std::string trimmed(std::string text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && space(text[start])) ++start;
    return text.substr(start);
}

void keep(std::vector<std::string>& list, std::string word) {
    word = trimmed(std::move(word));
    // A word of one or two characters would turn up inside ordinary words and mask much of the
    // text.
    if (word.size() > 2) list.push_back(std::move(word));
}

// A secret token: long with letters and digits, or a product-key like code.
bool secretToken(std::string_view token) {
    // A run of 32 or more needs both a letter and a digit; a long word of letters alone goes on to
    // the group test.
    if (token.size() >= 32) {
        bool letter = false, number = false;
        for (const char c : token) {
            letter = letter || (alnum(c) && !decimalDigit(c));
            number = number || decimalDigit(c);
        }
        if (letter && number) return true;
    }
    // Four groups of four and three hyphens make 19, the shortest code that can pass, as in
    // "AB12-CD34-EF56-GH78".
    if (token.size() < 19) return false;
    int groups = 0;
    std::size_t start = 0;
    // With <=, a hyphen at the very end yields an empty last group, which is refused below. After
    // a normal last group start is size + 1 and the loop ends.
    while (start <= token.size()) {
        std::size_t end = token.find('-', start);
        if (end == std::string_view::npos) end = token.size();
        const auto group = token.substr(start, end - start);
        if (group.size() < 4 || group.size() > 8) return false;
        // Lower case refuses the group, so ordinary hyphenated words are not taken for a code.
        for (const char c : group)
            if (!((c >= 'A' && c <= 'Z') || decimalDigit(c))) return false;
        ++groups;
        start = end + 1;
    }
    return groups >= 4;
}

}  // namespace

PrivateWords privateWords() {
    PrivateWords words;
    std::string logon = platform::currentAccountName();
    // A logon name of the form "DOMAIN\name" keeps only the part after the last backslash.
    if (const auto slash = logon.find_last_of('\\'); slash != std::string::npos) logon = logon.substr(slash + 1);
    keep(words.userWords, logon);
    keep(words.userWords, logon);
    const std::string profile = platform::currentProfileFolder();
    if (!profile.empty()) keep(words.userWords, platform::lastPart(profile));
    const std::string host = platform::computerNameEx(platform::ComputerNameKind::dnsHostname);
    keep(words.computerWords, host);
    // Without a dot, find gives npos and the whole name is kept.
    keep(words.computerWords, host.substr(0, host.find('.')));
    return words;
}

std::string scrubDetail(std::string text, const PrivateWords& words, std::size_t maxBytes) {
    // Home folders come first, while the paths are still whole; the user's name inside them goes
    // with the folder.
    maskHomeFolders(text);
    // Computer words go before user words: with the computer "studio-pc" and the user "studio",
    // the other order would leave "[name]-pc" behind.
    for (const auto& word : words.computerWords) maskWord(text, word, "[computer]");
    for (const auto& word : words.userWords) maskWord(text, word, "[name]");
    maskEmails(text);
    maskBearer(text);
    maskIpv6(text);
    maskIpv4(text);
    maskProjectNames(text);
    return cleanCut(std::move(text), maxBytes);
}

// Masks the word wherever it stands, also inside a longer word, without regard to ASCII case.
void maskWord(std::string& text, const std::string& word, const char* label) {
    if (word.size() <= 2) return;
    const std::string_view replacement(label);
    for (std::size_t at = 0; at + word.size() <= text.size();) {
        if (matchesAt(text, at, word)) {
            text.replace(at, word.size(), replacement);
            // Going on behind the label matters for a word such as "name": it is found in "[name]"
            // too, and the text would grow without end.
            at += replacement.size();
        } else {
            ++at;
        }
    }
}

// Replaces everything up to and including the user's folder by "~", with either kind of slash:
// "C:\Users\x\Music\a.wav" becomes "~\Music\a.wav".
void maskHomeFolders(std::string& text) {
    const auto slash = [](char c) { return c == '/' || c == '\\'; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!slash(text[i])) continue;
        std::size_t after = 0;
        for (const std::string_view folder : {"users", "home"})
            if (matchesAt(text, i + 1, folder) && i + 1 + folder.size() < text.size() && slash(text[i + 1 + folder.size()]))
                after = i + 2 + folder.size();
        if (after == 0) continue;
        // The folder name runs to the next slash, quote, line end, closing bracket or comma. A
        // space does not end it, so a name of two words is taken whole.
        std::size_t end = after;
        while (end < text.size() && std::string_view("/\\\"'\n),").find(text[end]) == std::string_view::npos) ++end;
        if (end == after) continue;
        // A drive letter and its colon before the slash are replaced as well.
        const std::size_t start = i >= 2 && text[i - 1] == ':' && alnum(text[i - 2]) ? i - 2 : i;
        text.replace(start, end - start, "~");
        i = start;  // the loop steps past the "~"
    }
}

// Widens from each "@" to both sides. There must be a local part and a dot in the domain, so
// "user@host" stays. The scan starts at 1 because an "@" at 0 has nothing before it.
void maskEmails(std::string& text) {
    for (std::size_t at = 1; at < text.size(); ++at) {
        if (text[at] != '@') continue;
        std::size_t start = at;
        while (start > 0 && localPartChar(text[start - 1])) --start;
        std::size_t end = at + 1;
        while (end < text.size() && domainChar(text[end])) ++end;
        const std::string_view domain(text.data() + at + 1, end - at - 1);
        if (start == at || domain.find('.') == std::string_view::npos) continue;
        text.replace(start, end - start, "[email]");
        // The "]" of the label; the loop's own step then moves past it.
        at = start + 6;
    }
}

// Two passes: first whatever follows "Bearer ", whatever its form, then any run that secretToken
// accepts. Dots and slashes end such a run, so a dotted value is judged piece by piece.
void maskBearer(std::string& text) {
    constexpr std::string_view label = "Bearer ";
    for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at)) {
        std::size_t end = at + label.size();
        while (end < text.size() && std::string_view(" \"\n;,").find(text[end]) == std::string_view::npos) ++end;
        text.replace(at, end - at, "Bearer [secret]");
        at += label.size();  // past the label, so "[secret]" is looked at as a token below
    }
    for (std::size_t at = 0; at < text.size();) {
        if (!tokenChar(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && tokenChar(text[end])) ++end;
        if (secretToken(std::string_view(text.data() + at, end - at))) {
            text.replace(at, end - at, "[secret]");
            // The length of "[secret]".
            at += 8;
        } else {
            at = end;
        }
    }
}

// Takes each run of hex digits and colons and masks it when it has at least two colons, no group
// above four digits, a decimal digit and more than five characters. "fe80::1" is masked;
// "add::face", which could be a scoped name in code, has no decimal digit and stays.
void maskIpv6(std::string& text) {
    for (std::size_t p = 0; p < text.size();) {
        const char c = text[p];
        // A run may not begin in the middle of a word, or the tail of a longer name would be read
        // as an address.
        const bool before = p > 0 && (alnum(text[p - 1]) || text[p - 1] == ':' || text[p - 1] == '_');
        if (!(hexDigit(c) || c == ':') || before) {
            ++p;
            continue;
        }
        std::size_t end = p;
        int colons = 0;
        std::size_t group = 0, longest = 0;
        bool decimal = false;
        while (end < text.size() && (hexDigit(text[end]) || text[end] == ':')) {
            if (text[end] == ':') {
                ++colons;
                group = 0;
            } else {
                ++group;
                longest = std::max(longest, group);
                decimal = decimal || decimalDigit(text[end]);
            }
            ++end;
        }
        // A letter or underscore right behind makes the run part of a longer name, as in
        // "a1::b2::get", so it is skipped whole.
        if (end < text.size() && (alnum(text[end]) || text[end] == '_')) {
            p = end;
            continue;
        }
        if (longest <= 4 && colons >= 2 && decimal && end - p > 5) {
            text.replace(p, end - p, "[ip]");
            p += 4;
        } else {
            p = end;
        }
    }
}

void maskIpv4(std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const bool before = i > 0 && (alnum(text[i - 1]) || text[i - 1] == '.');
        if (!decimalDigit(text[i]) || before) {
            ++i;
            continue;
        }
        std::size_t at = i;
        int groups = 0;
        bool ok = true;
        while (groups < 4) {
            std::size_t digits = 0;
            int value = 0;
            while (at < text.size() && decimalDigit(text[at])) {
                value = value * 10 + (text[at] - '0');
                ++digits;
                ++at;
                // Stopping at the fourth digit keeps value small, however long the number is.
                if (digits > 3) break;
            }
            if (digits == 0 || digits > 3 || value > 255) {
                ok = false;
                break;
            }
            ++groups;
            // Leaves before a dot is asked for, so at stands right behind the fourth group.
            if (groups == 4) break;
            if (at >= text.size() || text[at] != '.') {
                ok = false;
                break;
            }
            ++at;
        }
        // A letter or digit behind, or a dot followed by one, means a longer number such as
        // "1.2.3.4.5", which is kept. A dot that ends a sentence does not count, so the address
        // before it is still masked.
        if (ok && at < text.size() &&
            (alnum(text[at]) || (text[at] == '.' && at + 1 < text.size() && alnum(text[at + 1]))))
            ok = false;
        if (ok) {
            text.replace(i, at - i, "[ip]");
            i += 4;
        } else {
            ++i;
        }
    }
}

// Finds a project extension and walks back to the start of the file name, which may hold spaces:
// "open: My Song.als failed" becomes "open: [projet] failed".
void maskProjectNames(std::string& text) {
    constexpr std::array<std::string_view, 14> extensions{".als", ".logicx", ".ptx",  ".ptf",  ".cpr",      ".npr",  ".rpp",
                                                          ".song", ".flp",   ".bwproject", ".reason", ".aup3", ".band", ".dawproject"};
    constexpr std::string_view stops = "\n\"'(),/:;<=>[\\]|";
    for (const auto extension : extensions) {
        for (std::size_t at = 0; at + extension.size() <= text.size();) {
            // The extension must end there; the ".als" in "x.also" is not one.
            const bool found = matchesAt(text, at, extension) &&
                               (at + extension.size() == text.size() || !alnum(text[at + extension.size()]));
            if (!found) {
                ++at;
                continue;
            }
            if (at == 0) {
                at += extension.size();
                continue;
            }
            // Back to the nearest stop character, at most 80 bytes, then past leading spaces, so
            // that the gap before the name stays in the text.
            std::size_t start = at;
            while (start > 0 && at - start < 80 && stops.find(text[start - 1]) == std::string_view::npos) --start;
            while (start < at && text[start] == ' ') ++start;
            // No name before the extension, as in "/.als": nothing to hide.
            if (start == at) {
                at += extension.size();
                continue;
            }
            text.replace(start, at + extension.size() - start, "[projet]");
            // The length of "[projet]".
            at = start + 8;
        }
    }
}

}  // namespace torva::nexory::incidents

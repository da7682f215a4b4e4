/*
 * Condenses a host's log to a short list of lines worth reporting. dawLogLine judges one line at a
 * time and merges the ones that pass into groups keyed by the message with its numbers masked.
 * dawLogScan feeds it the lines in file order, then chooses groups within a line limit and a byte
 * limit and formats them. The groups and the counter carry over from call to call, so the same
 * pair must be passed for the whole log, oldest line first.
 */
#include <algorithm>
#include <array>

#include "app/diagnostic/readers/daw_files.h"
#include "app/diagnostic/readers/log_scans.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic {
namespace {

// Longer lines are cut to this length before the tests, so text beyond it is neither matched nor
// kept.
constexpr std::size_t judgedBytes = 600;
constexpr std::size_t shapeLimit = 4000;

// Lines that may carry personal data or licence details never pass.
constexpr std::array<std::string_view, 26> privateTexts = {
    "licens",  "licenc",    "serial",    "unlock", "authoriz", "authoris",      "password",     "passwd",  "token",
    "cookie",  "account",   "e-mail",    "email",  "username", "user name",     "signin",       "sign in", "login",
    "track:",  "recent",    "remote script", "remotescript", "python", "track \"", "clip \"", "scene \"",
};

// The word lists are searched in lower-cased text, so a new entry must be in lower case to match.
constexpr std::array<std::string_view, 4> makerWords = {"sonwick", "calvenor", "pellimar", "harbelle"};

constexpr std::array<std::string_view, 5> ownNoise = {"progress", "opencachefile", "clearcachemap",
                                                       "ficwidgetmanager", "valid cache"};

constexpr std::array<std::string_view, 17> errorWords = {
    "error",     "erreur",  "exception", "crash",     "fatal",   "failed",    "assert",
    "unhandled", "terminate", "corrupt", "blacklist", "blocklist", "quarantin", "could not be loaded",
    "unable to load", "illegal instruction", "access violation",
};

// Tested just for lines that do not name the maker or one of its products; ownNoise plays that
// part for the others.
constexpr std::array<std::string_view, 18> otherNoise = {
    "analytics",  "webconnector",  "web connector",          "webconnect",
    "webview",    "browser:",      "remoteupdate",           "icetool",
    "push:",      "audio time allocations", "driver error compensation", "database",
    "internal error: from", "cleaning up", "message from max", "displaylink",
    "cursor position", "service discovery",
};

constexpr std::array<std::string_view, 4> ownInfoWords = {"restored", "created", "scan", "found"};

template <std::size_t N>
bool holdsAny(std::string_view text, const std::array<std::string_view, N>& words) {
    // Matches parts of words too, so "scan" also finds "scanning".
    for (const auto word : words)
        if (text.find(word) != std::string_view::npos) return true;
    return false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A message that is only addresses and numbers says nothing.
bool onlyRawNumbers(std::string_view message) {
    // The first "0x" must start within the first 16 bytes, and from there on no letters but hex
    // digits and "x" may follow. "at 0x7ffe12 0x10" is dropped, while "code 0x5 in main" stays
    // because of the "i".
    if (message.size() < 2) return false;
    const std::size_t at = message.find("0x");
    if (at == std::string_view::npos || at >= 16) return false;
    for (const char c : message.substr(at))
        if (isLetter(c) && !isHexLetter(c) && c != 'x') return false;
    return true;
}

// Each run of digits becomes one "#", so "Error 1204 at 7" and "Error 9 at 15" share the shape
// "Error # at #".
std::string shapeOf(std::string_view message) {
    std::string shape;
    shape.reserve(message.size());
    for (std::size_t i = 0; i < message.size();) {
        if (isDigit(message[i])) {
            while (i < message.size() && isDigit(message[i])) ++i;
            shape.push_back('#');
        } else {
            shape.push_back(message[i++]);
        }
    }
    return shape;
}

}  // namespace

// Returns false just when the number of groups has reached shapeLimit, which tells the caller to
// stop; a line that is dropped returns true.
bool dawLogLine(const LogScanSettings& settings, LineGroups& groups, std::int64_t& counter, std::string_view line) {
    if (line.size() < 4) return true;
    if (line.size() > judgedBytes) line = line.substr(0, judgedBytes);

    const bool dated = startsWithDate(line);
    std::string_view stamp;
    std::string_view message = line;
    if (dated) {
        // The colons inside a time have no space after them, so ": " marks the end of the stamp.
        // Found at byte 26, it gives a stamp of the first 19 bytes and a message from byte 28.
        const std::size_t colon = line.find(": ");
        if (colon != std::string_view::npos && colon < 40) {
            stamp = line.substr(0, std::min<std::size_t>(colon, 19));
            message = line.substr(colon + 2);
        } else if (line.size() > 11) {
            // Starting at byte 11 skips a ten-byte date and its separator, so the space between
            // date and time is not taken for the end of the stamp.
            const std::size_t space = line.find(' ', 11);
            if (space != std::string_view::npos && space < 40) {
                stamp = line.substr(0, std::min<std::size_t>(space, 19));
                message = line.substr(space + 1);
            }
        }
        // An empty `today` turns the age test off, and a line whose age cannot be worked out is
        // kept.
        if (!settings.today.empty()) {
            const auto age = daysBetween(line.substr(0, 10), settings.today);
            if (age && *age > settings.maxDays) return true;
        }
    }
    if (onlyRawNumbers(message)) return true;
    if (message.find("stack trace") != std::string_view::npos) return true;

    const std::string lower = lowerAscii(message);
    // Comes before the maker test, so a line with private text is dropped even when it is about
    // the maker's own plug-in.
    if (holdsAny(lower, privateTexts)) return true;
    bool ours = holdsAny(lower, makerWords);
    // Names under four bytes are skipped, as a plain substring search would find them inside
    // unrelated words.
    for (const auto& name : settings.names)
        if (!ours && name.size() >= 4 && lower.find(lowerAscii(name)) != std::string::npos) ours = true;
    if (ours && holdsAny(lower, ownNoise)) return true;
    if (lower.find("dtf_") != std::string::npos || lower.find("component: ") != std::string::npos ||
        lower.find("http") != std::string::npos)
        return true;

    const bool info = lower.starts_with("info:");
    const bool error = holdsAny(lower, errorWords);
    // Other makers' lines need an error word and no noise word, and behind "info:" also "crash" or
    // "unhandled": "info: scan failed" is dropped, "info: plugin crash" passes.
    if (!ours) {
        if (!error || holdsAny(lower, otherNoise)) return true;
        if (info && lower.find("crash") == std::string::npos && lower.find("unhandled") == std::string::npos)
            return true;
    } else if (info && !error && !holdsAny(lower, ownInfoWords)) {
        return true;
    }

    // The group keeps the text of its first line but the stamp and order of its latest one. "Error
    // 1", "Error 2", "Error 3" end as "Error 1" with a count of 3.
    LineGroup& group = groups[shapeOf(message)];
    if (group.count++ == 0) group.text = std::string(message);
    group.lastAt = std::string(stamp);
    group.order = ++counter;
    group.ours = ours;
    return groups.size() < shapeLimit;
}

juce::var dawLogScan(std::string_view text, const LogScanSettings& settings) {
    LineGroups groups;
    std::int64_t counter = 0;
    for (const auto line : textLines(text))
        if (!dawLogLine(settings, groups, counter, line)) break;

    // These pointers refer to values inside `groups`, which must not change until the output is
    // formed.
    std::vector<const LineGroup*> entries;
    entries.reserve(groups.size());
    for (const auto& [shape, group] : groups) entries.push_back(&group);
    // The maker's groups come first and newer ones before older, so the cut to maxLines drops
    // other makers' oldest groups first.
    std::sort(entries.begin(), entries.end(), [](const LineGroup* a, const LineGroup* b) {
        if (a->ours != b->ours) return a->ours;
        return a->order > b->order;
    });
    if (entries.size() > settings.maxLines) entries.resize(settings.maxLines);
    std::sort(entries.begin(), entries.end(), [](const LineGroup* a, const LineGroup* b) { return a->order < b->order; });

    std::vector<std::string> kept;
    std::size_t total = 0;
    // Runs from the newest entry back, so the byte limit costs the oldest ones. Each entry counts
    // one byte extra: with maxBytes 100, entries of 60 and 45 bytes make 61 + 46 = 107, and just
    // the newer one stays.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const LineGroup& group = **it;
        std::string formed;
        if (!group.lastAt.empty()) formed = group.lastAt + " ";
        formed += shortened(cleanText(group.text), 300);
        if (group.count >= 2) formed += " (x" + std::to_string(group.count) + ")";
        total += formed.size() + 1;
        if (total > settings.maxBytes) break;
        kept.push_back(std::move(formed));
    }
    // Puts the lines back in log order, oldest first.
    std::reverse(kept.begin(), kept.end());
    return linesValue(kept);
}

}  // namespace torva::nexory::diagnostic

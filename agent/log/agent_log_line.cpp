/*
 * Builds log lines and checks them against the same grammar. agentLogLine writes the fields in a
 * fixed order and passes the variable ones through small value rules; isAgentLogLine splits a line
 * at spaces and applies matching rules in that order. filterLogTail uses the check to keep only
 * well-formed lines from a piece of log text. A change to a field's form, order or limit therefore
 * has to be made on both the writing and the checking side, or new lines vanish from the filtered
 * tail.
 */
#include "agent/log/agent_log_line.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "common/base/utc_time.h"
#include "common/tvrc/tvrc_names.h"

namespace torva::nexory {
namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return isUpper(c) || isLower(c); }

// Lower case is refused, and so is "-"; callers that accept "-" as the mark for no code test for
// it themselves.
bool isCodeWord(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!isUpper(c) && !isDigit(c) && c != '_') return false;
    return true;
}

bool isAccountWord(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!isLetter(c) && !isDigit(c) && c != '-') return false;
    return true;
}

bool lettersOnly(std::string_view text, std::size_t most) {
    if (text.empty() || text.size() > most) return false;
    for (char c : text)
        if (!isLetter(c)) return false;
    return true;
}

bool digitsOnly(std::string_view text, std::size_t most) {
    if (text.empty() || text.size() > most) return false;
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

// Checks the shape "YYYY-MM-DDTHH:MM:SSZ" only, not the ranges: month 99 passes.
bool isTimeField(std::string_view t) {
    if (t.size() != 20) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        switch (i) {
        case 4:
        case 7: if (c != '-') return false; break;
        case 10: if (c != 'T') return false; break;
        case 13:
        case 16: if (c != ':') return false; break;
        case 19: if (c != 'Z') return false; break;
        default: if (!isDigit(c)) return false;
        }
    }
    return true;
}

// A token shorter than the prefix simply fails to match. On a mismatch value keeps its former
// content, so read it only after true.
bool takePrefixed(std::string_view token, std::string_view prefix, std::string_view& value) {
    if (token.substr(0, prefix.size()) != prefix) return false;
    value = token.substr(prefix.size());
    return true;
}

}  // namespace

std::int64_t logTimeNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string logCodeText(std::string_view text) { return isCodeWord(text) ? std::string(text) : std::string("-"); }

bool isProductToken(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    if (!isLetter(text[0]) && !isDigit(text[0])) return false;
    for (char c : text.substr(1))
        if (!isLetter(c) && !isDigit(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

std::string logAccountText(std::string_view text) {
    return isAccountWord(text) ? std::string(text) : std::string("absent");
}

std::string elapsedField(std::int64_t milliseconds) {
    if (milliseconds < 0) return {};
    // The cap keeps the number within the nine digits isAgentLogLine accepts: 1234567890 becomes
    // "999999999".
    return std::to_string(milliseconds > 999999999 ? 999999999 : milliseconds);
}

// The subject goes in as given; for the line to pass isAgentLogLine it must be 1 to 24 letters.
std::string agentLogLine(std::string_view subject, std::uint16_t status, std::string_view code,
                         std::int64_t secondsSince1970, std::int64_t elapsedMs, std::string_view product,
                         std::string_view reason) {
    std::string line = isoUtcTime(secondsSince1970);
    line += ' ';
    line += subject;
    line += " role=agent status=";
    line += tvrc::replyStatusName(status);
    line += " authorized=0 ";
    // The code has a fixed position, so an unfit one is replaced by "-" and not left out.
    line += logCodeText(code);
    // Optional fields are dropped whole when their value is unfit, since an empty or odd value
    // would make the entire line fail the check.
    if (isProductToken(product)) {
        line += " product=";
        line += product;
    }
    if (const std::string value = logCodeText(reason); value != "-") {
        line += " reason=";
        line += value;
    }
    if (const std::string ms = elapsedField(elapsedMs); !ms.empty()) {
        line += " ms=";
        line += ms;
    }
    return line;
}

bool isAgentLogLine(std::string_view line) {
    if (line.empty() || line.size() > agentLogLineLimit || line.back() == ' ') return false;
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = line.find(' ', start);
        // Each single space ends a token, so two spaces in a row give an empty token, which no
        // field accepts.
        tokens.push_back(line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    if (tokens.size() < 6) return false;
    std::string_view value;
    if (!isTimeField(tokens[0])) return false;
    if (!lettersOnly(tokens[1], 24)) return false;
    if (!takePrefixed(tokens[2], "role=", value) || !lettersOnly(value, 16)) return false;
    if (!takePrefixed(tokens[3], "status=", value) || !lettersOnly(value, 24)) return false;
    if (tokens[4] != "authorized=0" && tokens[4] != "authorized=1") return false;
    if (tokens[5] != "-" && !isCodeWord(tokens[5])) return false;

    // Optional fields, each at most once, in this order; account only last.
    std::size_t next = 6;
    // A field that is absent leaves next where it is, and the following test tries the same token.
    // A field whose prefix matches but whose value is bad fails the line at once.
    if (next < tokens.size() && takePrefixed(tokens[next], "product=", value)) {
        if (!isProductToken(value)) return false;
        ++next;
    }
    if (next < tokens.size() && takePrefixed(tokens[next], "reason=", value)) {
        if (!isCodeWord(value)) return false;
        ++next;
    }
    if (next < tokens.size() && takePrefixed(tokens[next], "ms=", value)) {
        if (!digitsOnly(value, 9)) return false;
        ++next;
    }
    if (next < tokens.size() && takePrefixed(tokens[next], "account=", value)) {
        if (!isAccountWord(value)) return false;
        ++next;
    }
    // Unknown, repeated or misplaced fields are never stepped over, so they leave next short of
    // the end. With "ms=5 reason=X", the reason test sees "ms=5" and passes on, ms takes it, and
    // "reason=X" remains.
    return next == tokens.size();
}

std::string filterLogTail(std::string_view text, std::size_t limit) {
    // A cut may land inside a line, so everything up to the first line feed is dropped. This also
    // costs a whole line when the cut falls exactly on a line start: "AAA\nBBB\n" with limit 4
    // gives nothing.
    if (text.size() > limit) {
        text = text.substr(text.size() - limit);
        const std::size_t feed = text.find('\n');
        text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
    }
    std::string out;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        // With no feed left, npos makes substr take the rest, so a last line without a line feed
        // is still checked.
        std::string_view line = text.substr(0, feed);
        text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
        // Removed before the check, because a carriage return would spoil the last field's value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (isAgentLogLine(line)) {
            out += line;
            out += '\n';
        }
    }
    return out;
}

}  // namespace torva::nexory

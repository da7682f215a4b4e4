/*
 * Condenses the agent's log into two lists: the last reply for each type, role and product, and
 * the refusals grouped with a count. agentLogLines feeds the text line by line into the tallies
 * and then turns them into report items. Lines read later replace earlier ones, so "last" means
 * last in the text. Masking account ids is a separate pass over raw text.
 */
#include "app/diagnostic/readers/daw_files.h"
#include "app/diagnostic/readers/log_scans.h"
#include "app/diagnostic/base/report_values.h"

namespace torva::nexory::diagnostic {
namespace {

// Two spaces in a row give an empty token between them, which shifts the positions that
// agentLogLine relies on.
std::vector<std::string_view> tokensOf(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (true) {
        const std::size_t space = line.find(' ', at);
        if (space == std::string_view::npos) {
            tokens.push_back(line.substr(at));
            return tokens;
        }
        tokens.push_back(line.substr(at, space - at));
        at = space + 1;
    }
}

// Drops everything but digits, so "37ms" gives "37", and keeps the first nine at most.
std::string digitsOf(std::string_view text) {
    std::string digits;
    for (const char c : text)
        if (c >= '0' && c <= '9' && digits.size() < 9) digits.push_back(c);
    return digits;
}

}  // namespace

// Expects time, type, role, status and at least one more token. "<time> activate role=user
// status=refused denied reason=expired product=p1 ms=37" gives code "denied", reason "expired" and
// ms "37", stored under "activate user p1". Other lines are skipped with true, so that the scan
// goes on.
bool agentLogLine(AgentLogTallies& tallies, std::string_view line) {
    if (line.size() < 10 || !startsWithDate(line)) return true;
    const auto tokens = tokensOf(line);
    if (tokens.size() < 5 || !tokens[2].starts_with("role=") || !tokens[3].starts_with("status=")) return true;
    AgentLogEntry entry;
    entry.at = tokens[0];
    entry.type = tokens[1];
    entry.role = tokens[2].substr(5);
    entry.status = tokens[3].substr(7);
    for (std::size_t i = 4; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        if (token.starts_with("reason="))
            entry.reason = token.substr(7);
        else if (token.starts_with("product="))
            entry.product = token.substr(8);
        else if (token.starts_with("ms="))
            entry.ms = digitsOf(token.substr(3));
        else if (token.find('=') == std::string_view::npos && token != "-")
            entry.code = token;
    }
    // Stored as a copy, because the entry may be moved into its refusal group below.
    tallies.lastReplies[entry.type + " " + entry.role + " " + entry.product] = entry;
    if (entry.status != "ok" && entry.status != "pending") {
        // Time and duration are not in the key, so the same refusal repeated later raises the
        // count, and the group keeps the newest entry.
        const std::string key = entry.type + " " + entry.role + " " + entry.status + " " + entry.code + " " +
                                entry.reason + " " + entry.product;
        RefusalGroup& group = tallies.refusals[key];
        ++group.count;
        group.latest = std::move(entry);
    }
    return true;
}

// " account=42 ms=5" becomes " account=[id] ms=5". An empty value and "absent" stay as they are,
// so it remains visible that no account was given.
std::string withoutAccountIds(std::string_view text) {
    constexpr std::string_view field = " account=";
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t found = text.find(field, at);
        if (found == std::string_view::npos) break;
        const std::size_t value = found + field.size();
        std::size_t end = value;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '\r') ++end;
        out.append(text.substr(at, value - at));
        const std::string_view id = text.substr(value, end - value);
        out.append(id == "absent" || id.empty() ? id : std::string_view("[id]"));
        // Continues on the separator, not after it: a second field right behind begins with that
        // very space.
        at = end;
    }
    out.append(text.substr(at));
    return out;
}

juce::var agentLogItem(const AgentLogEntry& entry) {
    juce::var item = newObject();
    setField(item, "type", textValue(entry.type));
    setField(item, "role", textValue(entry.role));
    setField(item, "status", textValue(entry.status));
    if (!entry.product.empty()) setField(item, "product", textValue(entry.product));
    if (!entry.code.empty() || !entry.reason.empty()) {
        // The gap is added only when both parts exist: "denied" and "expired" give "denied
        // expired", one alone stays as it is.
        const std::string gap = !entry.code.empty() && !entry.reason.empty() ? " " : "";
        setField(item, "code", textValue(entry.code + gap + entry.reason));
    }
    if (!entry.ms.empty()) setField(item, "ms", textValue(entry.ms));
    setField(item, "at", textValue(entry.at));
    return item;
}

// Both output values are replaced, not added to; a text without replies gives two empty lists.
void agentLogLines(std::string_view text, juce::var& lastReplies, juce::var& refusals) {
    AgentLogTallies tallies;
    for (const auto line : textLines(text))
        if (!agentLogLine(tallies, line)) break;
    lastReplies = emptyList();
    for (const auto& [key, entry] : tallies.lastReplies) append(lastReplies, agentLogItem(entry));
    refusals = emptyList();
    for (const auto& [key, group] : tallies.refusals) {
        juce::var item = agentLogItem(group.latest);
        setField(item, "count", group.count);
        append(refusals, item);
    }
}

}  // namespace torva::nexory::diagnostic

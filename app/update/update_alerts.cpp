/*
 * Decides which update alert is still to be told and keeps the record of the told ones as text.
 * loadUpdateAlerts reads that text; raise checks a new alert against the record in said and, if it
 * is not silenced, holds it in pendingAlert; markSaid moves it into said once it was shown. audit
 * belongs after loading, since it compares the stored acceptedVersion with the running one.
 * pendingAlert is not part of the text, so it does not outlive the object.
 */
#include "app/update/update_alerts.h"

#include <array>
#include <cctype>

namespace torva::nexory {
namespace {

constexpr std::size_t maxEntries = 20;

bool versionForm(std::string_view text) {
    if (text.empty() || text.size() > 24) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '_')) return false;
    return true;
}

bool isWord(std::string_view word) {
    return word == "failed" || word == "waiting" || word == "stuck" || word == "notApplied";
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> items(std::string_view text) {
    std::vector<std::string_view> found;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !isSpace(text[i])) ++i;
        if (i > start) found.push_back(text.substr(start, i - start));
    }
    return found;
}

// A signed 64-bit decimal after optional white space; what follows is ignored.
std::optional<std::int64_t> leadingSigned(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (value > static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1u : 0u)) return std::nullopt;
    }
    return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

std::optional<UpdateAlerts::Entry> entryOf(std::string_view text) {
    UpdateAlerts::Entry entry;
    // Two forms are read: "1.4.0" alone leaves word empty and silences the version altogether,
    // while "failed 1.4.0 1700000000" records one told alert with its time.
    if (text.find(' ') == std::string_view::npos) {
        if (!versionForm(text)) return std::nullopt;
        entry.version = std::string(text);
        return entry;
    }
    const auto parts = items(text);
    if (parts.size() != 3 || !isWord(parts[0]) || !versionForm(parts[1])) return std::nullopt;
    // Twelve digits at most keep std::stoll below within range, so it cannot throw.
    if (parts[2].empty() || parts[2].size() > 12) return std::nullopt;
    for (const char c : parts[2])
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    entry.word = std::string(parts[0]);
    entry.version = std::string(parts[1]);
    entry.at = std::stoll(std::string(parts[2]));
    return entry;
}

// The parts of a version text for the audit: digits up to each ".", others ignored.
std::array<std::uint64_t, 3> auditParts(std::string_view text) {
    std::array<std::uint64_t, 3> parts{};
    std::size_t part = 0;
    for (const char c : text) {
        if (c == '.') {
            if (++part == parts.size()) break;
            continue;
        }
        // A part takes no more digits once it reaches 1000000000, so it cannot overflow; parts the
        // text lacks stay 0, as in "2.1" giving 2, 1, 0.
        if (c >= '0' && c <= '9' && parts[part] < 1000000000u) parts[part] = parts[part] * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return parts;
}

}  // namespace

const char* alertWord(int kind) {
    switch (kind) {
        case 1: return "waiting";
        case 2: return "stuck";
        case 3: return "notApplied";
        default: return "failed";
    }
}

// The numbers are compared from the left, so 1.10.0 is above 1.9.3. While the accepted version is
// above, it stays stored for the next audit, and the record in said keeps raise from repeating the
// alert. The time 0 has no effect, as raise uses the time for kind 0 alone.
void UpdateAlerts::audit(std::string_view runningVersion) {
    if (acceptedVersion.empty()) return;
    if (auditParts(acceptedVersion) > auditParts(runningVersion))
        raise(3, acceptedVersion, 0);
    else
        acceptedVersion.clear();
}

void UpdateAlerts::raise(int kind, std::string version, std::int64_t now) {
    if (version.empty()) version = "unknown";
    const std::string word = alertWord(kind);
    for (const auto& entry : said) {
        if (entry.version != version) continue;
        if (entry.word.empty()) return;
        // A told "failed" silences its version for 86400 seconds: told at 1000000, it is quiet at
        // 1086399 and raised again at 1086400. A stored time ahead of now, after the clock was set
        // back, does not silence. Other kinds stay silenced as long as their entry is in said.
        if (entry.word == word && (kind != 0 || (entry.at <= now && now - entry.at < 86400))) return;
    }
    // The first alert keeps the place; a later one is dropped, not queued.
    if (pendingAlert) return;
    pendingAlert = Pending{kind, std::move(version)};
}

void UpdateAlerts::markSaid(std::int64_t now) {
    if (!pendingAlert) return;
    const std::string word = alertWord(pendingAlert->kind);
    // The old entry is removed and the renewed one appended, which keeps said oldest first, so
    // that the trimming from the front drops the oldest.
    std::erase_if(said, [&](const Entry& e) { return e.word == word && e.version == pendingAlert->version; });
    said.push_back({word, pendingAlert->version, now < 0 ? 0 : now});
    while (said.size() > maxEntries) said.erase(said.begin());
    pendingAlert.reset();
}

std::string UpdateAlerts::text() const {
    std::string text = "waiting " + std::to_string(waitingSince) + "\naccepted " + acceptedVersion + "\n";
    for (const auto& entry : said)
        text += entry.word.empty() ? "said " + entry.version + "\n"
                                   : "said " + entry.word + " " + entry.version + " " + std::to_string(entry.at) + "\n";
    return text;
}

UpdateAlerts loadUpdateAlerts(std::string_view text) {
    UpdateAlerts alerts;
    std::size_t start = 0;
    for (int lines = 0; start < text.size() && lines < 100; ++lines) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() >= 80) continue;
        if (line.starts_with("waiting ")) {
            if (const auto value = leadingSigned(line.substr(8))) alerts.waitingSince = *value < 0 ? 0 : *value;
        } else if (line.starts_with("accepted ")) {
            if (versionForm(line.substr(9))) alerts.acceptedVersion = std::string(line.substr(9));
        } else if (line.starts_with("said ") && alerts.said.size() < maxEntries) {
            if (auto entry = entryOf(line.substr(5))) alerts.said.push_back(std::move(*entry));
        }
    }
    // savedText is the text as this code would write it, not as it was read. Skipped lines
    // therefore cause no rewrite by themselves, and for an empty input the default text counts as
    // saved.
    alerts.savedText = alerts.text();
    return alerts;
}

}  // namespace torva::nexory

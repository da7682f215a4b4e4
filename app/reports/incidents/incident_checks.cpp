/*
 * Checks incidents, both new ones and those read from storage, and builds the ones about contact
 * with the agent. sanitiseIncident repairs the other kinds, emptying, normalising or scrubbing
 * unfit fields, while an "agentContact" incident is passed unchanged or refused whole.
 * agentContactCause turns a reply into a reason, makeAgentContactIncident joins a reason to a
 * phase, and agentContactValid tests the result against the same words and detail format, so
 * builders and tests must change together.
 */
#include "app/reports/incidents/incident_checks.h"

#include <algorithm>
#include <array>
#include <vector>

#include "app/core/reply_checks.h"
#include "app/reports/incidents/incident_texts.h"
#include "app/reports/incidents/incident_trail.h"

namespace torva::nexory::incidents {
namespace {

// A cause is one phase, a dash and one reason, such as "startup-timeout". A phase must hold no
// dash, because agentContactWordsValid splits at the first one.
constexpr std::array<std::string_view, 3> phases{"startup", "session", "signin"};
// agentContactCause yields the first four words and "internal"; it never gives "storage" or
// "integrity".
constexpr std::array<std::string_view, 7> reasons{"missing", "timeout", "interrupted", "protocol",
                                                  "internal", "storage", "integrity"};

bool digits(std::string_view text, std::size_t least, std::size_t most) {
    return text.size() >= least && text.size() <= most &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty parts are kept: "1..2" gives "1", "" and "2", and empty text gives one empty part.
// dottedNumbers relies on this to refuse doubled or trailing dots, as a group needs at least one
// digit.
std::vector<std::string_view> parts(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

// Dot-separated groups of 1 to `most` digits, `count` of them (0: up to 4).
bool dottedNumbers(std::string_view text, std::size_t most, std::size_t count) {
    const auto groups = parts(text, '.');
    if (count != 0 ? groups.size() != count : groups.size() > 4) return false;
    return std::all_of(groups.begin(), groups.end(), [&](std::string_view g) { return digits(g, 1, most); });
}

// Exactly three groups: "1.20.300" passes, "1.20" does not.
bool appVersion(std::string_view text) { return dottedNumbers(text, 5, 3); }

bool formatWord(std::string_view format) {
    return format.empty() || format == "au" || format == "vst3" || format == "vst2" || format == "clap" ||
           format == "aax";
}

// "agent=<version or unknown>" and, on a resolution only, " duration=<s>".
bool agentDetailValid(std::string_view text, bool resolved) {
    if (!text.starts_with("agent=")) return false;
    text.remove_prefix(6);
    const std::size_t space = text.find(' ');
    const std::string_view version = text.substr(0, space);
    if (version != "unknown" && !appVersion(version)) return false;
    if (space == std::string_view::npos) return true;
    std::string_view rest = text.substr(space);
    if (!resolved || !rest.starts_with(" duration=")) return false;
    rest.remove_prefix(10);
    // At most eight digits keep std::stoll in range; "0" is fine, "07" is not.
    if (!digits(rest, 1, 8) || (rest.size() > 1 && rest[0] == '0')) return false;
    return std::stoll(std::string(rest)) <= 31536000;
}

}  // namespace

// One unfit character empties the whole key instead of being left out: "My-Synth" gives
// "my-synth", "My Synth" gives "". An empty result can therefore mean unfit as well as empty text.
std::string productKey(std::string_view text) {
    if (text.size() > 64) return {};
    std::string key;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) return {};
        key.push_back(c);
    }
    return key;
}

bool versionText(std::string_view text) {
    return text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
                      c == '.' || c == '-';
           });
}

std::optional<Incident> sanitiseIncident(Incident incident, const PrivateWords& words) {
    if (!incidentKind(incident.kind)) return std::nullopt;
    if (incident.kind == "agentContact") {
        // Judged as pending, so an unresolved incident needs 1 to 100000 attempts and a resolved
        // one exactly 0.
        if (!agentContactValid(incident, true)) return std::nullopt;
        return incident;
    }
    incident.product = productKey(incident.product);
    if (!versionText(incident.productVersion)) incident.productVersion.clear();
    if (!formatWord(incident.format)) incident.format.clear();
    if (!causeToken(incident.cause)) incident.cause = normalisedName(incident.cause);
    incident.detail = scrubDetail(std::move(incident.detail), words, 500);
    incident.attempts = std::clamp(incident.attempts, 0, 100000);
    if (!crashKind(incident.kind)) {
        incident.host.clear();
        incident.frames.clear();
    } else {
        // With this cleared, incidentKey does not add "|resolved" to a sanitised crash.
        incident.resolved = false;
        incident.host = scrubDetail(std::move(incident.host), words, 128);
        std::vector<std::string> frames;
        for (auto& frame : incident.frames) {
            // Skipped before the count, so blank frames do not take up one of the 8 places.
            if (frame.empty()) continue;
            if (frames.size() == 8) break;
            frames.push_back(scrubDetail(std::move(frame), words, 200));
        }
        incident.frames = std::move(frames);
    }
    return incident;
}

// Incidents that agree in these parts share a key; id, time and attempts are not added here. A
// resolved one, such as "install|synth|vst3|disk-full|resolved", differs from its failure.
std::string incidentKey(const Incident& incident) {
    std::string key = incident.kind + "|" + incident.product + "|" + incident.format + "|" + incident.cause;
    if (incident.resolved) key += "|resolved";
    if (crashKind(incident.kind)) key += "|" + crashSignature(incident);
    return key;
}

bool agentContactWordsValid(std::string_view cause) {
    const std::size_t dash = cause.find('-');
    if (dash == std::string_view::npos) return false;
    const auto phase = cause.substr(0, dash), reason = cause.substr(dash + 1);
    return std::find(phases.begin(), phases.end(), phase) != phases.end() &&
           std::find(reasons.begin(), reasons.end(), reason) != reasons.end();
}

bool agentContactValid(const Incident& i, bool pending) {
    if (!agentContactWordsValid(i.cause)) return false;
    if (!i.product.empty() || !i.productVersion.empty() || !i.format.empty() || !i.host.empty() || !i.frames.empty())
        return false;
    if (!i.nexoryVersion.empty() && !appVersion(i.nexoryVersion)) return false;
    if (!(i.os.empty() || i.os == "windows" || i.os == "mac")) return false;
    if (!(i.arch.empty() || i.arch == "x64" || i.arch == "arm64")) return false;
    if (!i.osVersion.empty() && !dottedNumbers(i.osVersion, 6, 0)) return false;
    // Attempts count only while a failure waits for delivery; in the other cases they must be 0.
    if (!i.resolved && pending) {
        if (i.attempts < 1 || i.attempts > 100000) return false;
    } else if (i.attempts != 0) {
        return false;
    }
    std::string_view detail = i.detail;
    if (detail.size() > 6)
        if (const auto ctx = detail.find(" | ctx="); ctx != std::string_view::npos) {
            // 7 is the length of " | ctx=". The part must be cut off before agentDetailValid,
            // which would take its first space for the start of a duration.
            if (i.resolved || !contextItemsValid(detail.substr(ctx + 7))) return false;
            detail = detail.substr(0, ctx);
        }
    return agentDetailValid(detail, i.resolved);
}

std::string agentContactContext(const std::string& agentVersion) {
    // "unknown" is the one word other than a version that agentDetailValid accepts.
    return "agent=" + (appVersion(agentVersion) ? agentVersion : std::string("unknown"));
}

std::optional<std::string> agentContactCause(const Reply& reply) {
    if (reply.affirmative) return std::nullopt;
    // Asked before the status, so an interruption wins over whatever status the reply carries.
    if (wasInterrupted(reply)) return "interrupted";
    switch (reply.status) {
        case ReplyStatus::protocolError: return "protocol";
        case ReplyStatus::timeout: return "timeout";
        case ReplyStatus::agentMissing: return "missing";
        case ReplyStatus::internalError: return "internal";
        default: return std::nullopt;
    }
}

Incident makeAgentContactIncident(const std::string& phase, const std::string& reason, const std::string& agentVersion) {
    Incident incident;
    incident.kind = "agentContact";
    const std::string cause = phase + "-" + reason;
    // An unknown phase or reason leaves the cause empty, which agentContactValid refuses, so
    // sanitiseIncident drops the incident.
    if (agentContactWordsValid(cause)) incident.cause = cause;
    incident.detail = agentContactContext(agentVersion);
    return incident;
}

}  // namespace torva::nexory::incidents

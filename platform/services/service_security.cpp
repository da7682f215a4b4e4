#include "platform/services/service_security.h"

#include <cstdio>
#include <cstdlib>

#include "platform/security/accounts.h"
#include "platform/services/service_status.h"

namespace platform {
namespace {

struct RightLetter {
    const char* letters;
    std::uint32_t bit;
};

// In bit order: rendering walks this table.
constexpr RightLetter rightLetters[] = {
    {"CC", svc::queryConfig},   {"DC", svc::changeConfig},       {"LC", svc::queryStatus},
    {"SW", svc::enumerateDependents}, {"RP", svc::start},        {"WP", svc::stop},
    {"DT", svc::pauseContinue}, {"LO", svc::interrogate},        {"CR", svc::userDefinedControl},
    {"SD", svc::deleteRight},   {"RC", svc::readControl},        {"WD", svc::writeDac},
    {"WO", svc::writeOwner},
};

struct SidAlias {
    const char* alias;
    const char* sid;
};

constexpr SidAlias sidAliases[] = {
    {"SY", sids::localSystem},   {"BA", sids::administrators}, {"BU", sids::users},
    {"IU", sids::interactive},   {"SU", sids::service},        {"AU", sids::authenticatedUsers},
    {"WD", sids::everyone},      {"LS", "S-1-5-19"},           {"NS", "S-1-5-20"},
};

constexpr std::uint32_t knownBits = svc::allAccess;

std::optional<std::uint32_t> parseRights(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string digits(text.substr(2));
        char* end = nullptr;
        const unsigned long v = std::strtoul(digits.c_str(), &end, 16);
        if (end == digits.c_str() || *end != '\0' || v > 0xffffffffUL) return std::nullopt;
        return static_cast<std::uint32_t>(v);
    }
    if (text.size() % 2 != 0) return std::nullopt;
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::string_view pair = text.substr(i, 2);
        bool found = false;
        for (const auto& r : rightLetters)
            if (pair == r.letters) {
                mask |= r.bit;
                found = true;
            }
        if (pair == "GA") mask |= svc::genericAll, found = true;
        if (pair == "GR") mask |= svc::genericRead, found = true;
        if (pair == "GW") mask |= svc::genericWrite, found = true;
        if (pair == "GX") mask |= svc::genericExecute, found = true;
        if (!found) return std::nullopt;
    }
    return mask;
}

std::optional<std::string> parseSid(std::string_view text) {
    for (const auto& a : sidAliases)
        if (text == a.alias) return std::string(a.sid);
    if (text.size() < 5 || text.substr(0, 4) != "S-1-") return std::nullopt;
    for (const char c : text.substr(4))
        if (!(c == '-' || (c >= '0' && c <= '9'))) return std::nullopt;
    if (text.back() == '-' || text.find("--") != std::string_view::npos) return std::nullopt;
    return std::string(text);
}

std::string renderRights(std::uint32_t mask) {
    if ((mask & ~knownBits) != 0) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%x", mask);
        return buffer;
    }
    std::string out;
    for (const auto& r : rightLetters)
        if (mask & r.bit) out += r.letters;
    return out;
}

std::string renderSid(const std::string& sid) {
    for (const auto& a : sidAliases)
        if (sid == a.sid) return a.alias;
    return sid;
}

}  // namespace

std::uint32_t mapGenericServiceRights(std::uint32_t mask) {
    std::uint32_t out = mask & ~(svc::genericAll | svc::genericRead | svc::genericWrite | svc::genericExecute);
    if (mask & svc::genericAll) out |= svc::allAccess;
    if (mask & svc::genericRead)
        out |= svc::readControl | svc::queryConfig | svc::queryStatus | svc::interrogate | svc::enumerateDependents;
    if (mask & svc::genericWrite) out |= svc::readControl | svc::changeConfig;
    if (mask & svc::genericExecute)
        out |= svc::readControl | svc::start | svc::stop | svc::pauseContinue | svc::userDefinedControl;
    return out;
}

std::optional<AccessList> parseServiceSddl(std::string_view sddl) {
    if (sddl.substr(0, 2) != "D:") return std::nullopt;
    AccessList list;
    std::size_t pos = 2;
    while (pos < sddl.size() && sddl[pos] != '(') list.controlFlags += sddl[pos++];
    for (const char c : list.controlFlags)
        if (c != 'P' && c != 'A' && c != 'I' && c != 'R') return std::nullopt;
    while (pos < sddl.size()) {
        if (sddl[pos] != '(') return std::nullopt;
        const auto close = sddl.find(')', pos);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view body = sddl.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        std::vector<std::string_view> fields;
        std::size_t start = 0;
        for (;;) {
            const auto semi = body.find(';', start);
            fields.push_back(body.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
            if (semi == std::string_view::npos) break;
            start = semi + 1;
        }
        if (fields.size() != 6 || !fields[3].empty() || !fields[4].empty()) return std::nullopt;
        AccessEntry entry;
        if (fields[0] == "A")
            entry.allow = true;
        else if (fields[0] == "D")
            entry.allow = false;
        else
            return std::nullopt;
        entry.flags = std::string(fields[1]);
        const auto rights = parseRights(fields[2]);
        const auto sid = parseSid(fields[5]);
        if (!rights || !sid) return std::nullopt;
        entry.mask = mapGenericServiceRights(*rights);
        entry.sid = *sid;
        list.entries.push_back(std::move(entry));
    }
    return list;
}

std::string renderServiceSddl(const AccessList& list) {
    std::string out = "D:" + list.controlFlags;
    for (const auto& e : list.entries)
        out += std::string("(") + (e.allow ? "A" : "D") + ";" + e.flags + ";" + renderRights(e.mask) + ";;;" +
               renderSid(e.sid) + ")";
    return out;
}

std::string normalizeServiceSddl(std::string_view sddl) {
    const auto list = parseServiceSddl(sddl);
    return list ? renderServiceSddl(*list) : std::string();
}

std::uint32_t grantedRights(const AccessList& list, const std::vector<std::string>& callerSids, std::uint32_t desired) {
    const bool maximum = (desired & svc::maximumAllowed) != 0;
    std::uint32_t wanted = maximum ? 0xffffffffu : mapGenericServiceRights(desired);
    std::uint32_t granted = 0;
    std::uint32_t denied = 0;
    for (const auto& e : list.entries) {
        bool applies = false;
        for (const auto& sid : callerSids)
            if (sid == e.sid) applies = true;
        if (!applies) continue;
        const std::uint32_t undecided = wanted & ~granted & ~denied;
        if (e.allow)
            granted |= e.mask & undecided;
        else
            denied |= e.mask & undecided;
    }
    return granted;
}

bool accessAllowed(const AccessList& list, const std::vector<std::string>& callerSids, std::uint32_t desired) {
    if (desired & svc::maximumAllowed) return true;
    const std::uint32_t wanted = mapGenericServiceRights(desired);
    return (grantedRights(list, callerSids, desired) & wanted) == wanted;
}

}  // namespace platform

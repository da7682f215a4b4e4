#include "app/reports/incidents/incident_trail.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace torva::nexory::incidents {
namespace {

constexpr std::array<std::string_view, 19> names{
    "catalog",      "open-product", "launch",      "ready",        "sync",    "agent-ok", "agent-lost",
    "login",        "logout",       "update-check", "update-start", "update-done", "update-error", "install",
    "remove",       "download",     "download-error", "network-error", "quit"};

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Decimal digits, no leading zero unless `zeroAllowed` and the number is 0.
std::optional<std::int64_t> decimal(std::string_view text, bool zeroAllowed) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    if (text.size() > 1 && text[0] == '0') return std::nullopt;
    if (text == "0" && !zeroAllowed) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

bool isTrailEvent(std::string_view name) { return std::find(names.begin(), names.end(), name) != names.end(); }

bool trailAppend(Trail& trail, std::string_view name, std::int64_t at) {
    if (at <= 0 || !isTrailEvent(name)) return false;
    if (!trail.empty() && at < trail.back().at) {
        trail.clear();
    } else if (!trail.empty()) {
        if (trail.back().name == name && at - trail.back().at <= 4) return false;
        while (!trail.empty() && (trail.size() > 9 || at - trail.front().at > 300)) trail.erase(trail.begin());
    }
    trail.push_back({at, std::string(name)});
    return true;
}

std::string trailText(const Trail& trail, std::int64_t moment) {
    std::string text;
    for (const auto& event : trail) {
        std::string item;
        if (moment == 0)
            item = std::to_string(event.at) + ":" + event.name;
        else if (event.at <= moment && moment - event.at <= 300)
            item = std::to_string(moment - event.at) + ":" + event.name;
        else
            continue;
        if (!text.empty()) text += ",";
        text += item;
    }
    return text;
}

std::optional<Trail> parseTrail(std::string_view text, std::int64_t now) {
    if (text.empty()) return std::nullopt;
    Trail trail;
    std::int64_t last = 0;
    const auto items = split(text, ',');
    if (items.size() > 10) return std::nullopt;
    for (const auto item : items) {
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const auto at = decimal(item.substr(0, colon), false);
        const std::string_view name = item.substr(colon + 1);
        if (!at || !isTrailEvent(name) || *at < 1 || *at > now || *at < last) return std::nullopt;
        last = *at;
        trailAppend(trail, name, *at);
    }
    return trail;
}

bool contextItemsValid(std::string_view text) {
    const auto items = split(text, ',');
    if (items.size() > 10) return false;
    std::int64_t previous = 300;
    for (const auto item : items) {
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) return false;
        const auto seconds = decimal(item.substr(0, colon), true);
        if (!seconds || *seconds > previous || !isTrailEvent(item.substr(colon + 1))) return false;
        previous = *seconds;
    }
    return true;
}

}  // namespace torva::nexory::incidents

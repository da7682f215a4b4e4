#include "app/reports/usage/usage_batch.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "app/core/version_gate.h"
#include "app/reports/usage/usage_ids.h"
#include "common/base/civil_date.h"
#include "common/usage/usage_counts.h"

namespace torva::nexory::usage {
namespace {

constexpr std::int64_t earliestSentAt = 1700000000;
constexpr std::int64_t latestSentAt = 4102444800;
constexpr std::int64_t keptSeconds = 2592000;
// headerText writes exactly this member and batchJson searches for it, so both must go on using
// this constant.
constexpr std::string_view countingMember = "\"counting\":\"log\"";

// These tests also protect the JSON itself, because quoted adds quotation marks and escapes
// nothing.
bool headerValid(const BatchHeader& h) {
    return isUsageId(h.usageId) && isUsageId(h.batchId) && h.sentAt >= earliestSentAt && h.sentAt <= latestSentAt &&
           isPlainVersion(h.version) && isPlainVersion(h.agentVersion) && validVersion(h.osVersion) &&
           (h.profile == "production" || h.profile == "staging") && (h.counting == "log" || h.counting == "agent") &&
           (h.os == "mac" || h.os == "windows") && (h.arch == "arm64" || h.arch == "x86_64") &&
           isBatchLanguage(h.language);
}

bool inventoryVersion(const std::string& version) { return !version.empty() && ::usage::isVersion(version); }

// InventoryEntry allows an empty format, but such an entry is left out of the batch.
bool inventoryFormat(const std::string& format) { return !format.empty() && ::usage::isFormat(format); }

std::string headerText(const BatchHeader& h, int circuit) {
    std::string text = "{\"v\":" + std::to_string(circuit);
    text += ",\"usageId\":" + usage::quoted(h.usageId);
    text += ",\"batchId\":" + usage::quoted(h.batchId);
    text += ",\"sentAt\":" + usage::quoted(isoTime(h.sentAt));
    text += ",\"nexory\":{\"version\":" + usage::quoted(h.version) + ",\"agentVersion\":" + usage::quoted(h.agentVersion) +
            ",\"profile\":" + usage::quoted(h.profile) + "," + std::string(countingMember) + "}";
    text += ",\"machine\":{\"os\":" + usage::quoted(h.os) + ",\"osVersion\":" + usage::quoted(h.osVersion) + ",\"arch\":" +
            usage::quoted(h.arch) + ",\"language\":" + usage::quoted(h.language) + "}";
    text += ",\"inventory\":{\"plugins\":[";
    bool first = true;
    for (const auto& e : inventoryForBatch(h.inventory)) {
        // The std::string in the middle is needed: two character pointers cannot be added with +.
        text += (first ? "" : ",") + std::string("{\"product\":") + usage::quoted(e.product) + ",\"version\":" +
                usage::quoted(e.version) + ",\"format\":" + usage::quoted(e.format) + ",\"scope\":" + usage::quoted(e.scope) + "}";
        first = false;
    }
    text += "]},\"days\":[";
    return text;
}

}  // namespace

std::string isoTime(std::int64_t seconds) {
    // Rounding down keeps the result within 0 to 86399 before 1970 too: second -1 gives 86399,
    // written as T23:59:59Z.
    const std::int64_t inDay = seconds - floorDivide(seconds, std::int64_t{86400}) * 86400;
    char clock[16];
    std::snprintf(clock, sizeof clock, "T%02lld:%02lld:%02lldZ", static_cast<long long>(inDay / 3600),
                  static_cast<long long>(inDay / 60 % 60), static_cast<long long>(inDay % 60));
    return ::usage::formatDay(seconds) + clock;
}

std::string majorMinor(const std::string& version) {
    const std::size_t first = version.find('.');
    // Without a first point, or with nothing after it, the text is returned whole: "3" and "3."
    // stay as they are.
    if (first == std::string::npos || first + 1 == version.size()) return version;
    const std::size_t second = version.find('.', first + 1);
    return second == std::string::npos ? version : version.substr(0, second);
}

// The mark counts for the product, not the entry: one coarse entry shortens the versions of all
// entries of that product.
std::set<std::string> coarseProducts(const std::vector<InventoryEntry>& list) {
    std::set<std::string> products;
    for (const auto& e : list)
        if (e.coarse) products.insert(e.product);
    return products;
}

std::vector<InventoryEntry> inventoryForBatch(const std::vector<InventoryEntry>& list) {
    const auto coarse = coarseProducts(list);
    std::vector<InventoryEntry> kept;
    // Taken by value, since the version may be shortened below while the caller's list stays
    // unchanged.
    for (auto e : list) {
        // Counts the entries kept, so invalid ones and duplicates use up no place.
        if (kept.size() == maxInventoryEntries) break;
        // Must come before the duplicate test: 3.1.7 and 3.1.9 of a coarse product both become 3.1
        // and leave one entry if format and scope match.
        if (coarse.count(e.product)) e.version = majorMinor(e.version);
        if (!::usage::isProductId(e.product) || !inventoryVersion(e.version) || !inventoryFormat(e.format) ||
            (e.scope != "user" && e.scope != "system"))
            continue;
        const auto same = [&](const InventoryEntry& k) {
            return std::tie(k.product, k.version, k.format, k.scope) == std::tie(e.product, e.version, e.format, e.scope);
        };
        if (std::any_of(kept.begin(), kept.end(), same)) continue;
        kept.push_back(std::move(e));
    }
    return kept;
}

// Rebuilds the plug-in entries through Day::add so that keys that become equal are summed: 2 opens
// under 3.1.7 and 3 under 3.1.9 give 5 under 3.1. Each helper day holds a single plug-in entry, so
// the other counters stay as copied.
Day coarseDay(const Day& day, const std::set<std::string>& products) {
    if (products.empty()) return day;
    Day copy = day;
    copy.plugins.clear();
    for (const auto& [key, use] : day.plugins) {
        Day one;
        PluginKey cut = key;
        if (products.count(key.product)) cut.version = majorMinor(key.version);
        one.plugins.emplace(cut, use);
        copy.add(one);
    }
    return copy;
}

std::optional<std::string> batchJson(const BatchHeader& header, const Days& days, std::vector<std::string>* chosen,
                                     int circuit) {
    if (!headerValid(header)) return std::nullopt;
    std::string text = headerText(header, circuit);
    const std::size_t headerLength = text.size();
    const std::string sentDay = ::usage::formatDay(header.sentAt);
    const std::int64_t sentDayStart = *::usage::parseDayKey(sentDay);
    const auto coarse = coarseProducts(header.inventory);

    std::vector<std::string> keys;
    std::string counting;
    std::size_t dayBytes = 0;
    for (const auto& [key, day] : days) {
        if (keys.size() == maxBatchDays) break;
        const auto start = ::usage::parseDayKey(key);
        // The day of sending is left out because it can still grow. The window reaches 30 days
        // back: for a batch sent on 2024-05-31, 2024-05-01 is still taken and 2024-04-30 is not.
        if (!start || key >= sentDay || *start < sentDayStart - keptSeconds) continue;
        // The first eligible day sets the source for the whole batch. Days of the other source are
        // passed over and stay out of chosen, so the caller can tell they were not carried.
        if (counting.empty())
            counting = day.counting();
        else if (day.counting() != counting)
            continue;
        const auto dayText = dayJson(key, coarseDay(day, coarse));
        if (!dayText) continue;
        if (headerLength + dayBytes + dayText->size() + 3 > maxBatchBytes) break;
        if (!keys.empty()) {
            text += ',';
            ++dayBytes;
        }
        text += *dayText;
        dayBytes += dayText->size();
        keys.push_back(key);
    }
    if (keys.empty()) return std::nullopt;
    text.replace(text.find(countingMember), countingMember.size(), "\"counting\":" + usage::quoted(counting));
    text += "]}";
    // Written as the last step, so the earlier exits leave the caller's list alone.
    if (chosen != nullptr) *chosen = std::move(keys);
    return text;
}

}  // namespace torva::nexory::usage

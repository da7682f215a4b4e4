#pragma once
// The day batch: the one-line JSON text the usage sender posts for one
// circuit. A header of identifiers, versions and machine facts, the cleaned
// inventory of installed plug-ins, and up to 14 closed days of one counting
// source, at most 65536 bytes. Any header value outside its rule gives no
// text at all.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/reports/usage/usage_day_record.h"

namespace torva::nexory::usage {

struct InventoryEntry {
    std::string product;
    std::string version;
    std::string format;  // "au", "vst3", "vst2", "clap", "aax", or empty
    std::string scope;   // "user" or "system"
    bool coarse = false; // not the published version: sent as major.minor
};

struct BatchHeader {
    std::string usageId, batchId;
    std::int64_t sentAt = 0;
    std::string version, agentVersion, profile;
    std::string counting = "log";
    std::string os, osVersion, arch, language;
    std::vector<InventoryEntry> inventory;
};

inline constexpr std::size_t maxBatchBytes = 65536;
inline constexpr std::size_t maxBatchDays = 14;
inline constexpr std::size_t maxInventoryEntries = 64;

// The text and, in `chosen`, the keys of the days it carries; nothing (and
// `chosen` untouched) when a header rule fails or no day is eligible.
std::optional<std::string> batchJson(const BatchHeader& header, const Days& days, std::vector<std::string>* chosen,
                                     int circuit);

std::vector<InventoryEntry> inventoryForBatch(const std::vector<InventoryEntry>& list);
std::set<std::string> coarseProducts(const std::vector<InventoryEntry>& list);
Day coarseDay(const Day& day, const std::set<std::string>& products);
// "3.1.7" -> "3.1"; a version without a second "." stays.
std::string majorMinor(const std::string& version);
// "YYYY-MM-DDTHH:MM:SSZ" of a UTC second.
std::string isoTime(std::int64_t seconds);

}  // namespace torva::nexory::usage

#pragma once
// The crash watch's memory ("crashes-seen"): the newest crash time taken
// into account, the moment the history began (nothing older is reported)
// and the keys of the crash events already handled; and the choice of the
// events of a look that are new.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/reports/crashes/crash_report.h"
#include "app/store/catalogue/install_state.h"

namespace torva::nexory::incidents {

struct CrashesSeen {
    std::int64_t mark = -1;  // -1: no valid history
    std::int64_t since = 0;
    std::vector<std::string> keys;  // oldest first, at most 200
};

struct CrashEvent {
    std::string key;  // date|process|module|offset
    std::int64_t time = 0;
    juce::var fields;
};

inline constexpr std::size_t maxSeenKeys = 200;
inline constexpr std::size_t maxNewCrashes = 20;

CrashesSeen readCrashesSeen(const std::string& text);
std::string writeCrashesSeen(const CrashesSeen& seen);

// Keys the event reader's field objects; those without a usable date are
// left out. `error` is set when the log could not be read.
std::vector<CrashEvent> crashFields(std::string& error, std::int64_t since);
std::vector<CrashEvent> keyedCrashes(const std::vector<juce::var>& items);

std::vector<CrashEvent> selectNewCrashes(CrashesSeen& seen, std::vector<CrashEvent> events, std::int64_t now);

using Inventory = std::vector<std::pair<std::string, Known>>;
// One pair per installed copy with a product: its file name without the
// extension, and what it is.
Inventory knownPlugins(const std::vector<ui::InstalledCopy>& copies);
// The first pair of that name (ignoring case); its format emptied when a
// later pair of the same name has another one.
Known lookupKnown(const Inventory& inventory, const std::string& module);

}  // namespace torva::nexory::incidents

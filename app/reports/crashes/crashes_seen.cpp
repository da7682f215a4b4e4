/*
 * Picks out the crash events of the system log that have not been handled yet, and ties a crashed
 * module to an installed product. The history is read from JSON text, changed in place by
 * selectNewCrashes and turned back into text; unless that text is kept, the same events count as
 * new again. Separately, the installed copies become a list of names in which a module name is
 * looked up.
 */
#include "app/reports/crashes/crashes_seen.h"
#include "common/base/json_writer.h"
#include "common/base/utf8_text.h"

#include <algorithm>
#include <chrono>

#include "app/diagnostic/base/section.h"
#include "app/diagnostic/probes/system_log_probe.h"
#include "app/reports/incidents/incident.h"
#include "app/reports/incidents/incident_texts.h"
#include "common/base/json_reader.h"

namespace torva::nexory::incidents {
namespace {

std::string textOf(const juce::var& fields, const char* key) {
    const juce::var& value = fields[key];
    return value.isString() ? value.toString().toStdString() : std::string();
}

bool sameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(x)) ==
                      juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(y));
           });
}

}  // namespace

// Text that is too long, malformed or not an object gives the default history with mark -1, which
// makes selectNewCrashes start afresh. A stored mark of 0 or less also becomes -1.
CrashesSeen readCrashesSeen(const std::string& text) {
    CrashesSeen seen;
    if (text.size() >= 65536) return seen;
    const auto parsed = json::parseStrict(text);
    if (!parsed.ok || !parsed.value.isObject()) return seen;
    const std::int64_t mark = integerOf(parsed.value["mark"]);
    seen.mark = mark > 0 ? mark : -1;
    seen.since = integerOf(parsed.value["since"]);
    if (const auto* keys = parsed.value["keys"].getArray())
        for (const auto& key : *keys) {
            if (seen.keys.size() >= maxSeenKeys) break;
            seen.keys.push_back(key.toString().toStdString());
        }
    return seen;
}

std::string writeCrashesSeen(const CrashesSeen& seen) {
    std::string text = "{\r\n  \"mark\": " + std::to_string(seen.mark);
    if (seen.since > 0) text += ",\r\n  \"since\": " + std::to_string(seen.since);
    text += ",\r\n  \"keys\": [";
    for (std::size_t i = 0; i < seen.keys.size(); ++i)
        text += (i == 0 ? "\r\n    " : ",\r\n    ") + compactJson(lenientText(seen.keys[i]), JsonLayout::indented);
    text += seen.keys.empty() ? "]\r\n}\r\n" : "\r\n  ]\r\n}\r\n";
    return text;
}

std::vector<CrashEvent> keyedCrashes(const std::vector<juce::var>& items) {
    std::vector<CrashEvent> events;
    for (const auto& fields : items) {
        const std::string date = textOf(fields, "date");
        const std::int64_t time = parseEventTime(date);
        if (time == 0) continue;
        events.push_back({date + "|" + textOf(fields, "process") + "|" + textOf(fields, "module") + "|" +
                              textOf(fields, "offset"),
                          time, fields});
    }
    return events;
}

std::vector<CrashEvent> crashFields(std::string& error, std::int64_t since) {
    diagnostic::Env env;
    env.sinceMode = true;
    env.since = since;
    env.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    error.clear();
    const auto items = diagnostic::platform::systemLog(env, error);
    // The result is empty even if some items arrived, so a caller must look at `error` to tell a
    // failed read from a quiet log.
    if (!error.empty()) return {};
    return keyedCrashes(items);
}

std::vector<CrashEvent> selectNewCrashes(CrashesSeen& seen, std::vector<CrashEvent> events, std::int64_t now) {
    // First look: the history begins at now, so crashes already in the log are not reported.
    if (seen.mark < 0) {
        seen.since = seen.mark = now;
        return {};
    }
    // Oldest first, so that when the limit ends the loop early, the events left over are not older
    // than the mark and the next look can still take them.
    std::stable_sort(events.begin(), events.end(), [](const CrashEvent& a, const CrashEvent& b) { return a.time < b.time; });
    std::vector<CrashEvent> fresh;
    for (auto& event : events) {
        // The 60 seconds before the mark are looked at again and the keys weed out repeats: with
        // mark 1000 an event at 940 still counts, one at 939 does not. An event too far ahead of
        // now is skipped, so it cannot drag the mark into the future.
        if (event.time < seen.since || event.time < seen.mark - 60 || event.time > now + 60) continue;
        if (std::find(seen.keys.begin(), seen.keys.end(), event.key) != seen.keys.end()) continue;
        seen.keys.push_back(event.key);
        if (seen.keys.size() > maxSeenKeys)
            seen.keys.erase(seen.keys.begin(), seen.keys.end() - static_cast<std::ptrdiff_t>(maxSeenKeys));
        seen.mark = std::max(seen.mark, event.time);
        fresh.push_back(std::move(event));
        if (fresh.size() >= maxNewCrashes) break;
    }
    // A look with nothing new still moves the mark to 120 seconds short of now, but never back. At
    // now 10000 a mark of 9000 becomes 9880, while 9950 stays.
    if (fresh.empty() && seen.mark < now) seen.mark = std::max(seen.mark, now - 120);
    return fresh;
}

Inventory knownPlugins(const std::vector<ui::InstalledCopy>& copies) {
    Inventory inventory;
    for (const auto& copy : copies) {
        if (copy.productId.isEmpty()) continue;
        std::string path = copy.path.toStdString();
        std::string name = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
        // Only the last extension goes: "Synth 1.2.vst3" gives "Synth 1.2".
        if (const auto dot = name.find_last_of('.'); dot != std::string::npos) name.resize(dot);
        inventory.push_back({name, {copy.productId.toStdString(), copy.version.toStdString(),
                                    copy.format.toLowerCase().toStdString()}});
    }
    return inventory;
}

Known lookupKnown(const Inventory& inventory, const std::string& module) {
    Known found;
    bool have = false;
    for (const auto& [name, known] : inventory) {
        if (!sameNoCase(name, module)) continue;
        if (!have) {
            found = known;
            have = true;
        } else if (known.format != found.format) {
            // Once emptied it stays so, as a third copy can only clear it again. Product and
            // version remain those of the first match.
            found.format.clear();
        }
    }
    return found;
}

}  // namespace torva::nexory::incidents

// The "crashes" section: the crash, hang and resource reports of the last
// 30 days of DAWs, hosts and the maker's programs, from the report folders
// (at most 14 read) and the system log's events, repeats of one fault
// merged into one entry with a count, at most 24 listed, newest first.
#include <algorithm>
#include <map>

#include "app/diagnostic/base/file_reading.h"
#include "app/diagnostic/readers/log_scans.h"
#include "app/diagnostic/readers/mac_reports.h"
#include "app/diagnostic/readers/recognisers.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/sections/sections.h"
#include "app/diagnostic/probes/system_log_probe.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic {
namespace {

// folderCap is the limit given for listing one folder, readCap bounds the reports read over all
// folders together, and listedCap applies after the merge.
constexpr int folderCap = 5000;
constexpr int readCap = 14;
constexpr std::size_t listedCap = 24;

struct FoundReport {
    File file;
    std::string process, date, kind, program, programKind;
    bool daw = false, host = false, ours = false;
};

// date repeats the item's date for sorting; priority decides which entries survive the cut to
// listedCap.
struct CrashEntry {
    std::string date;
    juce::var item;
    bool priority = false;
};

// byFault holds positions in entries, which stay right while the vector grows but not once it is
// sorted, so no crash may be added after the sorts in crashes.
struct CrashList {
    std::vector<CrashEntry> entries;
    std::map<std::string, std::size_t> byFault;
};

using Counts = std::map<std::string, int>;

std::string textOfKey(const juce::var& item, const char* key) {
    const juce::var value = item.getProperty(key, {});
    return value.isVoid() ? std::string() : textOf(value);
}

// Two items with the same key are one fault. A missing field leaves an empty place between bars,
// so values cannot slide into a neighbouring field. The date is left out, as repeats differ by it.
std::string faultKey(const juce::var& item) {
    std::string key;
    for (const char* name : {"process", "kind", "module", "moduleVersion", "exception", "offset", "signal"})
        key += textOfKey(item, name) + "|";
    // The pointer outlives the temporary var because the item still holds the same
    // reference-counted array. Only the first 6 frames count, so stacks that differ deeper down
    // still merge.
    if (const auto* stack = item.getProperty("stack", {}).getArray())
        for (int i = 0; i < stack->size() && i < 6; ++i) key += textOf(stack->getReference(i)) + "|";
    return key;
}

void countFault(Counts& counts, const std::string& program, const std::string& kind) { ++counts[program + "|" + kind]; }

void addCrash(CrashList& list, const std::string& date, const juce::var& item, bool priority) {
    const std::string key = faultKey(item);
    const auto found = list.byFault.find(key);
    if (found == list.byFault.end()) {
        list.byFault.emplace(key, list.entries.size());
        list.entries.push_back({date, item, priority});
        return;
    }
    CrashEntry& entry = list.entries[found->second];
    const juce::var count = entry.item.getProperty("count", {});
    // An entry without a numeric count stands for one occurrence, so the first repeat writes 2 and
    // the next one 3.
    const int held = count.isInt() || count.isInt64() || count.isDouble() ? static_cast<int>(count) : 1;
    // The newest occurrence supplies the details. The held count was read before this replacement
    // and is written back after it, otherwise the total would be lost with the old item.
    if (date > entry.date) {
        entry.date = date;
        entry.item = item;
    }
    setField(entry.item, "count", held + 1);
}

std::vector<FoundReport> foundReports(Env& env, Section& section, const std::string& today) {
    std::vector<FoundReport> found;
    for (const auto& folder : env.crashFolders) {
        std::string verdict;
        const auto files = listFolder(env, folder, folderCap, &verdict);
        // An absent folder is normal and goes unmentioned; any other verdict is reported, and the
        // files that were listed are still examined.
        if (!verdict.empty() && verdict != "absent") section.add("unreadableFolders", unreadableValue(verdict));
        for (const auto& file : files) {
            const auto facts = reportFileFacts(file.name());
            if (!facts) continue;
            const auto days = daysBetween(facts->date, today);
            // One unsigned comparison checks both ends and accepts -1 to 30 days. For 30 the sum
            // is 31 and passes, for 31 it is 32 and fails, and for -2 it wraps to 4294967295 and
            // fails.
            if (!days || static_cast<std::uint32_t>(*days + 1) > 31u) continue;
            const auto kind = hostProcessKind(facts->process, true);
            if (!kind) continue;
            found.push_back({file, facts->process, facts->date, facts->kind, kind->name, kind->kind, kind->daw, kind->host,
                             kind->ours});
        }
    }
    // Newest first, so that the limited number of reads in readReports goes to the latest reports.
    std::sort(found.begin(), found.end(), [](const FoundReport& a, const FoundReport& b) { return a.date > b.date; });
    return found;
}

void readReports(Env& env, const std::vector<FoundReport>& found, Counts& counts, CrashList& list) {
    int read = 0;
    for (const auto& report : found) {
        // Counted before any skip, and the skips below use continue rather than break, so the
        // totals cover every report found, including those never opened.
        countFault(counts, report.program, report.kind);
        // Resource reports of other programs appear in the totals only and use up none of the
        // reads.
        if ((report.kind == "cpu" || report.kind == "disk") && !report.ours) continue;
        if (read >= readCap || env.expired()) continue;
        // The empty test is needed because substr(1) on an empty string throws.
        const std::string ext = lowerAscii(extensionOf(report.file).empty() ? "" : extensionOf(report.file).substr(1));
        const TextRead text = readTextFile(env, report.file, ext == "ips" ? 12582912 : 65536, false);
        std::optional<juce::var> made;
        if (text.why.empty()) {
            if (ext == "ips")
                made = macCrashReport(text.text, [&env](const std::string& name, const std::string& path) {
                    return isOursModule(env, name, path);
                });
            else if (ext == "crash")
                made = macCrashItem(text.text);
            else
                made = macHangReport(text.text, ext);
        }
        // A report that cannot be read or understood still gets an entry with its program, kind
        // and date. "failed" means the text was read but no reader could make an item of it.
        juce::var item = made ? *made : newObject();
        if (!made) setField(item, "content", unreadableValue(text.why.empty() ? "failed" : text.why));
        setField(item, "process", textValue(report.program));
        setField(item, "kind", textValue(report.kind));
        // A date found by the reader wins; the one from the file name only fills a gap.
        if (!item.getDynamicObject()->hasProperty("date")) setField(item, "date", textValue(report.date));
        if (report.ours) setField(item, "ours", true);
        addCrash(list, textOfKey(item, "date"), item, report.daw || report.ours || report.host);
        ++read;
    }
}

void readEvents(Env& env, Section& section, Counts& counts, CrashList& list) {
    std::string failure;
    for (const auto& event : platform::systemLog(env, failure)) {
        const std::string process = textOfKey(event, "process");
        if (ownTestProgram(process)) continue;
        const auto kind = hostProcessKind(process, true);
        const juce::var inStack = event.getProperty("oursInStack", {});
        // An event of an unknown process is kept only if it has oursInStack set to true or names a
        // plug-in.
        const bool keepUnknown = (inStack.isBool() && static_cast<bool>(inStack)) ||
                                 (event.getDynamicObject() != nullptr && event.getDynamicObject()->hasProperty("plugin"));
        // Copying a var shares its object, so the clone keeps the new process text out of the
        // event itself.
        juce::var item = event.clone();
        if (kind) setField(item, "process", textValue(kind->daw ? kind->name + " (" + process + ")" : process));
        else if (!keepUnknown) continue;
        // The total uses the plain program name, as readReports does, so files and events of one
        // program add up under the same key.
        countFault(counts, kind ? kind->name : process, textOfKey(event, "kind"));
        addCrash(list, textOfKey(item, "date"), item, kind.has_value());
    }
    if (!failure.empty()) section.set("events", unreadableValue(failure));
}

}  // namespace

std::string today() { return juce::Time::getCurrentTime().formatted("%Y-%m-%d").toStdString(); }

// A module is ours by its name or, failing that, by a folder in its path. The lock covers only the
// shared name list and is released before the path search.
bool isOursModule(Env& env, std::string_view module, std::string_view path) {
    {
        const std::lock_guard guard(env.lock);
        if (productKeys(module, env.ownPluginNames)) return true;
    }
    for (const char* folder : {"/Sonwick", "/Calvenor", "/Pellimar"})
        if (containsNoCase(path, folder)) return true;
    return false;
}

void crashes(Env& env, Section& section) {
    const std::string now = today();
    Counts counts;
    CrashList list;
    readReports(env, foundReports(env, section, now), counts, list);
    readEvents(env, section, counts, list);

    auto& entries = list.entries;
    // The first sort decides who stays: with 30 entries of which 10 have priority, those 10 and
    // the 14 newest others remain. Dates compare as text, which follows time because the year
    // comes first.
    std::stable_sort(entries.begin(), entries.end(), [](const CrashEntry& a, const CrashEntry& b) {
        if (a.priority != b.priority) return a.priority;
        return a.date > b.date;
    });
    if (entries.size() > listedCap) entries.resize(listedCap);
    // The survivors are then put in plain date order. The sort is stable, so on equal dates the
    // priority entries still come first.
    std::stable_sort(entries.begin(), entries.end(), [](const CrashEntry& a, const CrashEntry& b) { return a.date > b.date; });

    section.set("counted", emptyList());
    for (const auto& [key, count] : counts) {
        // Splits at the first bar written by countFault, so a program name must not contain one.
        const auto bar = key.find('|');
        juce::var item = newObject();
        setField(item, "process", textValue(key.substr(0, bar)));
        setField(item, "kind", textValue(key.substr(bar + 1)));
        setField(item, "count", count);
        section.add("counted", item);
    }
    section.set("listed", emptyList());
    for (const auto& entry : entries) section.add("listed", entry.item);
}

}  // namespace torva::nexory::diagnostic

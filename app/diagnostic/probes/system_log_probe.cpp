/*
 * Collects crash items from one of two sources. On the real machine EventReader queries the event
 * logs and the Windows Error Reporting archives are searched; on a substitute root the crash
 * folders' files are parsed instead. All of them append to one list that systemLog owns. A failing
 * Application log ends the collection, while a failing System log is only noted and the archives
 * are still read.
 */
#include "app/diagnostic/probes/system_log_probe.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "app/diagnostic/readers/crash_reports.h"
#include "app/diagnostic/base/file_reading.h"
#include "app/diagnostic/readers/recognisers.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/text_helpers.h"
#include "app/diagnostic/base/windows_helpers.h"
#include "platform/eventlog/event_log.h"
#include "platform/files/files.h"

namespace torva::nexory::diagnostic::platform {
namespace {

namespace evt = ::platform::evt;

// timediff counts in milliseconds: 30 days * 86400 * 1000 = 2592000000.
constexpr const char* diagnosticQuery =
    "*[System[Provider[@Name='Application Error' or @Name='Application Hang'] and "
    "TimeCreated[timediff(@SystemTime) <= 2592000000]]]";
constexpr const char* lowMemoryQuery =
    "*[System[Provider[@Name='Microsoft-Windows-Resource-Exhaustion-Detector'] and (EventID=2004) and "
    "TimeCreated[timediff(@SystemTime) <= 2592000000]]]";
constexpr std::uint32_t renderLimit = 262144;
constexpr std::uint64_t thirtyDays = 30ull * 24 * 3600 * 10000000;  // in FILETIME units
constexpr int werItemsPerFolder = 20;

std::string extensionOf(const File& file) {
    const std::string name = file.name();
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : lowerAscii(name.substr(dot + 1));
}

// Empty parts are kept, so "a__b" gives "a", "" and "b", and an empty text gives one empty part.
// Positions therefore stay meaningful to the caller.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return parts;
        at = end + 1;
    }
}

// The checks go from cheap to costly: age, then program name, and only then is the report opened.
// Entries passed over do not use up the folder's 20 items.
void readWerFolder(const Env& env, const File& folder, std::vector<juce::var>& items) {
    const ::platform::FileTime oldest = ::platform::fileTimeNow() - thirtyDays;
    int added = 0;
    for (const auto& entry : listFolder(env, folder, 400)) {
        if (added >= werItemsPerFolder || env.expired()) break;
        const auto info = ::platform::fileInfo(entry.path());
        if (!info || info->lastWriteTime < oldest) continue;
        // "AppCrash_<program>_<hash>_<id>": the second part names the program.
        const auto parts = splitAt(entry.name(), '_');
        if (parts.size() < 2 || !hostProcessKind(parts[1], true)) continue;
        const TextRead report = readTextFile(env, entry.child("Report.wer"), 524288, false);
        if (!report.why.empty()) continue;
        auto item = werItem(report.text);
        if (!item) continue;
        // FILETIME becomes Unix seconds, and juce::Time wants milliseconds. The formatted date is
        // in local time.
        const juce::Time at(::platform::unixFromFileTime(info->lastWriteTime) * 1000);
        setField(*item, "date", at.formatted("%Y-%m-%d %H:%M"));
        setField(*item, "content", "WER");
        items.push_back(*item);
        ++added;
    }
}

void readCrashFolders(const Env& env, std::vector<juce::var>& items) {
    for (const auto& folder : env.crashFolders) {
        for (const auto& entry : listFolder(env, folder, 200)) {
            const std::string extension = extensionOf(entry);
            std::optional<juce::var> item;
            if (extension == "xml") {
                const TextRead read = readTextFile(env, entry, 65536, false);
                if (read.why.empty()) item = eventItem(read.text, env.sinceMode);
            } else if (extension == "wer" && !env.sinceMode) {
                // WER reports are left out in the crash-only form, which takes event XML alone.
                const TextRead read = readTextFile(env, entry, 262144, false);
                if (read.why.empty()) item = werItem(read.text);
            }
            if (item) items.push_back(*item);
        }
    }
}

}  // namespace

std::int64_t crashWindowMs(std::int64_t sinceSeconds, std::int64_t nowSeconds) {
    // 45 seconds since the mark are raised to 120 and give 120000; 600 give 600000. A clock set
    // back makes the difference negative, which also ends at 120. The upper end, 2592000000, does
    // not fit a signed 32-bit integer, hence the 64-bit type.
    return std::clamp<std::int64_t>(nowSeconds - sinceSeconds, 120, 2592000) * 1000;
}

// Items are appended to the caller's list as they are found, so those read before a failure stay
// there even when the result is false.
bool EventReader::read(const std::string& channel, const std::string& query, int most, std::uint32_t& code) {
    auto opened = evt::query(channel, query, evt::queryChannelPath | evt::queryReverseDirection);
    if (!opened) {
        code = opened.error();
        return false;
    }
    int count = 0;
    while (!env_.expired() && count < most) {
        auto batch = evt::next(*opened, 16, std::chrono::milliseconds(2000));
        if (!batch) {
            // The ordinary form treats an error here like the end of the log and keeps what it
            // has. The crash-only form accepts nothing but the true end, so that a broken reading
            // is not taken for one without crashes.
            if (!env_.sinceMode || batch.error() == evt::noMoreItems) break;
            code = batch.error();
            return false;
        }
        for (const auto& event : *batch) {
            // Batches hold up to 16 events, so a limit of 60 is reached inside the fourth full
            // batch.
            if (count >= most) break;
            // Counted before rendering: events that are too large, unreadable or not recognised
            // use up the limit too, which bounds the work rather than the number of items.
            ++count;
            // The first call, with size 0, only asks how many bytes the XML needs; the second
            // renders it into that size.
            const auto size = evt::renderXml(event, 0).bytesNeeded;
            if (size == 0 || size >= renderLimit) continue;
            const auto rendered = evt::renderXml(event, size);
            if (rendered.error != 0) continue;
            if (auto item = eventItem(wideToUtf8(rendered.xml), env_.sinceMode)) items_.push_back(*item);
        }
    }
    // Running out of time ends the loop without an error, so the crash-only form checks for it
    // here and reports an incomplete reading as a timeout.
    if (env_.sinceMode && env_.expired()) {
        code = ::platform::winerr::timeout;
        return false;
    }
    return true;
}

std::vector<juce::var> systemLog(const Env& env, std::string& error) {
    std::vector<juce::var> items;
    if (!realMachine(env.options)) {
        readCrashFolders(env, items);
        return items;
    }
    EventReader reader(env, items);
    // The crash-only query is built anew on each call, because its window grows with the time
    // since the start mark.
    const std::string application =
        env.sinceMode ? "*[System[Provider[@Name='Application Error'] and EventID=1000 and "
                        "TimeCreated[timediff(@SystemTime) <= " +
                            std::to_string(crashWindowMs(env.since, static_cast<std::int64_t>(std::time(nullptr)))) +
                            "]]]"
                      : diagnosticQuery;
    std::uint32_t code = 0;
    if (!reader.read("Application", application, 400, code)) {
        error = code == ::platform::winerr::accessDenied ? "denied" : "error-" + std::to_string(code);
        return items;
    }
    if (env.sinceMode) return items;
    // The error is kept but does not stop the search, so items and an error can be returned
    // together.
    if (!reader.read("System", lowMemoryQuery, 60, code)) error = "system-log-error-" + std::to_string(code);
    for (const auto id : {KnownFolderId::localAppData, KnownFolderId::programData}) {
        const std::string base = knownFolder(id);
        if (!base.empty()) readWerFolder(env, toFile(base).child("Microsoft\\Windows\\WER\\ReportArchive"), items);
    }
    return items;
}

void systemLogSection(Env&, Section& section) { section.set("lines", unreadableValue("not-supported")); }

}  // namespace torva::nexory::diagnostic::platform

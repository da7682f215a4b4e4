// The "nexory" section after the application facts: the user's settings
// files, gestures, migration journal and attempts, the logs' tails and what
// the application knew of the agent. Every file is read through its owner's
// reader, with a cap.
#include "app/core/gesture.h"
#include "common/base/json_numbers.h"
#include "app/diagnostic/base/file_reading.h"
#include "app/diagnostic/readers/log_scans.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/sections/sections.h"
#include "app/diagnostic/base/windows_helpers.h"
#include "app/install/placement_journal.h"
#include "app/look/choice_files.h"
#include "app/store/folders/folder_settings.h"
#include "app/store/formats/plugin_formats_file.h"
#include "common/base/json_reader.h"
#include "platform/base/utf8.h"
#include "platform/files/files.h"

namespace torva::nexory::diagnostic {
namespace {

// 10 MiB; a journal of exactly this size is still read.
constexpr std::int64_t gesturesFileLimit = 10485760;
// The text fields gestureItem copies. A journal field that is not named here, apart from "at" and
// "code", does not reach the report.
constexpr const char* gestureTexts[] = {"kind", "from", "product", "version", "formats", "place",
                                        "path", "result", "cause", "step", "detail"};

std::int64_t nowMs() { return juce::Time::currentTimeMillis(); }

// Gathers the language, the format choices, the chosen folders and the resulting destinations.
// Formats and folders come from the loaders' own results, so the report shows the settings as
// those loaders understand them.
juce::var settingsObject(Env& env) {
    juce::var settings = newObject();
    // The language file as the application reads it ("pending en" is a
    // proposal of English the user has not confirmed yet).
    if (!platform::isLocalPath(env, env.appData)) {
        setField(settings, "language", unreadableValue("protected"));
    } else {
        using appearance::LanguageFileState;
        const auto language = appearance::readLanguageFile(env.appData.path());
        if (language.state == LanguageFileState::choice) {
            setField(settings, "language", language.choice.language == appearance::Language::english ? "en" : "fr");
            if (language.choice.pending) setField(settings, "languagePending", true);
        } else if (language.state != LanguageFileState::missing) {
            setField(settings, "language",
                     unreadableValue(language.state == LanguageFileState::tooLarge ? "too-large" : "no-choice"));
        }
    }

    // The settings files read as the application reads them, by their owners' readers.
    const formats::Settings formatSettings = formats::load(env.appData.child("plugin-formats.json").path());
    setField(settings, "choosing", formatSettings.choosing);
    // The ticked formats are written only while choosing is on.
    if (formatSettings.choosing) {
        juce::var ticked = emptyList();
        for (const auto& word : formatSettings.ticked) append(ticked, textValue(word.toStdString()));
        setField(settings, "ticked", ticked);
    }

    const folders::Settings folderSettings = folders::load(env.appData.child("install-folders.json").path());
    std::map<std::string, std::string> chosen;  // byte order of the format words
    // A format with an empty folder has no choice of its own and is skipped.
    for (const auto& [format, folder] : folderSettings.folders)
        if (folder.isNotEmpty()) chosen[format.toStdString()] = folder.toStdString();
    juce::var custom = emptyList();
    for (const auto& [format, folder] : chosen) {
        juce::var item = newObject();
        setField(item, "format", textValue(format));
        setField(item, "path", textValue(folder));
        // A folder can be chosen and still not be in use; folderFor decides, and the destinations
        // below rely on the same answer.
        setField(item, "used", folders::folderFor(folderSettings, format).has_value());
        append(custom, item);
    }
    setField(settings, "foldersChosenOn", folderSettings.enabled);
    setField(settings, "customFolders", custom);

    juce::var destinations = emptyList();
    // For each format the custom folder comes first, then the first system folder listed for it. A
    // format with neither has an empty path and is left out.
    for (const char* format : {"vst3", "vst2", "clap", "aax"}) {
        std::string path, place;
        if (const auto folder = folders::folderFor(folderSettings, format)) {
            path = *folder;
            place = "custom-folder";
        } else {
            for (const auto& entry : env.pluginFolders)
                if (entry.format == format && entry.kind == "system-folder") {
                    path = entry.folder.path();
                    place = "system-folder";
                    break;
                }
        }
        if (path.empty()) continue;
        juce::var item = newObject();
        setField(item, "format", textValue(format));
        setField(item, "path", textValue(path));
        setField(item, "place", textValue(place));
        append(destinations, item);
    }
    setField(settings, "destinations", destinations);
    return settings;
}

juce::var gestureItem(const juce::var& entry) {
    juce::var item = newObject();
    const auto at = json::wholeNumber(entry.getProperty("at", {}));
    // An entry without a whole number in "at" is dated at time 0, the start of 1970 in UTC, shown
    // in local time.
    setField(item, "at", juce::Time(at.value_or(0)).formatted("%Y-%m-%d %H:%M:%S"));
    for (const char* key : gestureTexts) {
        const juce::var value = entry.getProperty(key, {});
        // Values that are not strings are dropped rather than converted, so a damaged entry loses
        // only those fields.
        if (value.isString()) setField(item, key, textValue(value.toString().toStdString()));
    }
    if (const auto code = json::wholeNumber(entry.getProperty("code", {}))) setField(item, "code", static_cast<juce::int64>(*code));
    return item;
}

// Puts the records still in the journal and the restored ones into a single list, records first.
// Restored items are told apart by the state "restored" and carry a reason instead of a format.
juce::var migrationItems(const Env& env) {
    const migration::Journal journal = migration::readJournal(env.appData.path());
    juce::var items = emptyList();
    for (const auto& record : journal.records) {
        juce::var item = newObject();
        setField(item, "name", textValue(record.identity.toStdString()));
        setField(item, "format", textValue(record.format.toStdString()));
        setField(item, "state", textValue(record.state.toStdString()));
        setField(item, "at", localMinutes(record.at));
        // The details of the copy exist only for a record with an operation; without one the item
        // ends at its name, format, state and time.
        if (record.operation.isNotEmpty()) {
            setField(item, "copy", textValue("copy-" + record.kind.toStdString()));
            setField(item, "product", textValue(record.product.toStdString()));
            setField(item, "reserve", textValue("reserve-of-" + record.where.toStdString()));
            if (record.path.isNotEmpty()) setField(item, "cameFrom", textValue(record.path.toStdString()));
            // Where the copy is kept depends on the reserve. For any place but "computer" the
            // token is given as it stands. For "computer" the path is built from the stamp under
            // the first kept folder of kind "migration-store-computer", and without such a folder
            // "keptAt" is left out.
            if (record.where != "computer") {
                if (record.token.isNotEmpty()) setField(item, "keptAt", textValue(record.token.toStdString()));
            } else if (record.stamp.isNotEmpty()) {
                for (const auto& kept : env.keptFolders)
                    if (kept.kind == "migration-store-computer") {
                        setField(item, "keptAt", textValue(kept.folder.child(record.stamp.toStdString()).path()));
                        break;
                    }
            }
        }
        append(items, item);
    }
    for (const auto& restored : journal.restored) {
        juce::var item = newObject();
        setField(item, "name", textValue(restored.identity.toStdString()));
        setField(item, "state", juce::String("restored"));
        setField(item, "reason", textValue(restored.reason.toStdString()));
        setField(item, "at", localMinutes(restored.at));
        append(items, item);
    }
    return items;
}

// An empty reader is allowed and gives an empty list.
juce::var attemptItems(const Env& env, const AttemptsReader& reader) {
    juce::var items = emptyList();
    if (!reader) return items;
    const auto attempts = reader(env.appData);
    int listed = 0;
    // Walks from the end of the list and stops after 10, so the attempts recorded last come first
    // and older ones are dropped.
    for (auto attempt = attempts.rbegin(); attempt != attempts.rend() && listed < 10; ++attempt, ++listed) {
        const bool done = attempt->outcome == "done";
        juce::var item = newObject();
        setField(item, "at", localMinutes(attempt->at));
        // The prefixes here and below mark which set a word belongs to: an outcome "done" becomes
        // "migration-done", a step state "done" becomes "step-done".
        setField(item, "outcome", textValue("migration-" + attempt->outcome));
        // Both an empty failure and the word "none" mean there is nothing to tell.
        if (!done && !attempt->failure.empty() && attempt->failure != "none")
            setField(item, "failure", textValue("at-" + attempt->failure));
        setField(item, "betasAsked", attempt->betas);
        if (!done) setField(item, "failuresInRow", attempt->failures);
        if (!attempt->nexory.empty()) setField(item, "version", textValue(attempt->nexory));
        if (!attempt->note.empty()) setField(item, "detail", textValue(attempt->note));
        juce::var products = emptyList();
        for (const auto& step : attempt->steps) {
            juce::var entry = newObject();
            // A step without an identity is named by its product instead.
            setField(entry, "name", textValue(step.identity.empty() ? step.product : step.identity));
            if (!step.format.empty()) setField(entry, "format", textValue(step.format));
            setField(entry, "state", textValue("step-" + step.state));
            append(products, entry);
        }
        setField(item, "products", products);
        append(items, item);
    }
    return items;
}

// Reads the agent's log first, with a second source if the file fails, then adds the three smaller
// logs through addLog. Each log reports its own failure, so one unreadable file does not hide the
// others.
void logs(Env& env, Section& section) {
    juce::var logs = newObject();
    TextRead agent = readTextFile(env, env.agentLog, 786432, true);
    // The caller's function is asked only when the file could not be read. An empty answer or an
    // exception leaves why as it was, so the report then gives the reason the file itself failed.
    if (!agent.why.empty() && env.options.agentLog) {
        try {
            std::string fetched = env.options.agentLog();
            if (!fetched.empty()) {
                agent.text = std::move(fetched);
                agent.why.clear();
            }
        } catch (...) {
        }
    }
    if (!agent.why.empty()) {
        setField(logs, "agentLog", unreadableValue(agent.why));
    } else {
        juce::var lastReplies = emptyList(), refusals = emptyList();
        // Both lists are drawn from all the text read, up to 768 KiB from the file, before the log
        // is cut to its last 600 lines. A reply older than those lines can therefore still be
        // listed.
        agentLogLines(agent.text, lastReplies, refusals);
        section.set("lastReplies", lastReplies);
        section.set("refusals", refusals);
        setField(logs, "agentLog", linesValue(lastLines(withoutAccountIds(agent.text), 600, 122880, true)));
    }
    addLog(env, logs, "updateLog", env.updateLog, 600);
    addLog(env, logs, "serviceLog", env.serviceLog, 600);
    addLog(env, logs, "lastResult", env.lastResult, 200);
    section.set("logs", logs);
}

// "connected" has three outcomes: "not-asked" when the caller supplied no facts, "failed" when it
// asked without learning the answer, and otherwise true or false.
void agentFacts(Env& env, Section& section) {
    const auto& facts = env.options.agentFacts;
    if (!facts) {
        section.set("connected", unreadableValue("not-asked"));
        return;
    }
    section.set("connected", facts->known ? juce::var(facts->connected) : unreadableValue("failed"));
    if (!facts->latestVersion.empty()) section.set("latestNexory", textValue(facts->latestVersion));
    for (const auto& product : facts->products) {
        // Only products with a block cause are listed; if there are none, nothing is added under
        // "blockedInstalls".
        if (product.blockCause.empty()) continue;
        juce::var item = newObject();
        setField(item, "product", textValue(product.key));
        setField(item, "cause", textValue(product.blockCause));
        if (!product.blockFormat.empty()) setField(item, "format", textValue(product.blockFormat));
        setField(item, "tries", product.blockTries);
        section.add("blockedInstalls", item);
    }
}

}  // namespace

// Takes milliseconds since 1970 and gives local time, with the seconds dropped.
juce::String localMinutes(std::int64_t ms) { return juce::Time(static_cast<juce::int64>(ms)).formatted("%Y-%m-%d %H:%M"); }

void addLog(const Env& env, juce::var& logs, const char* name, const File& file, std::size_t maxLines) {
    // An empty File means there is no such log to look for, so no field is written. A file that
    // has a path but cannot be read gets its reason instead.
    if (file.isEmpty()) return;
    const TextRead read = readTextFile(env, file, 262144, true);
    setField(logs, name, read.why.empty() ? linesValue(lastLines(read.text, maxLines, 98304, true)) : unreadableValue(read.why));
}

// Returns the journal's recent entries and reports through cut, which may be null: -1 when the
// file is over the limit, otherwise the number of lines dropped to meet the budget. A missing file
// gives no entries and 0. budgetBytes must not be negative, as it is cast to an unsigned size.
std::vector<juce::var> readGestures(const File& appData, std::int64_t budgetBytes, std::int64_t now, int* cut) {
    std::vector<juce::var> entries;
    if (cut != nullptr) *cut = 0;
    const File journal = appData.child("gestures.jsonl");
    const auto info = ::platform::fileInfo(journal.path());
    if (!info || info->kind != ::platform::EntryKind::file) return entries;
    if (info->size > static_cast<std::uint64_t>(gesturesFileLimit)) {
        if (cut != nullptr) *cut = -1;
        return entries;
    }
    // The limit is passed again because the file can grow between the size check and the read.
    const auto text = ::platform::readTextFile(journal.path(), static_cast<std::uint64_t>(gesturesFileLimit));
    if (!text) return entries;
    // Lines as the journal's own reader takes them: strict JSON, each byte
    // that is no UTF-8 read as a replacement first.
    std::vector<std::string> lines;
    const std::string valid = ::platform::lenientUtf8(*text);
    // "a\r\nb\n" gives "a" and "b": the first line ends at 2 and loses its "\r", the second ends
    // at 4, and start then equals the size, so the final line break adds no empty line.
    for (std::size_t start = 0; start < valid.size();) {
        std::size_t end = valid.find('\n', start);
        if (end == std::string::npos) end = valid.size();
        std::string line = valid.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    std::size_t removed = 0;
    for (const auto& line : keepRecentLines(lines, now, static_cast<std::size_t>(budgetBytes), removed)) {
        const auto parsed = json::parseStrict(line);
        // A line that is not a strict JSON object, such as one only half written, is skipped and
        // not counted in cut.
        if (parsed.ok && parsed.value.getDynamicObject() != nullptr) entries.push_back(parsed.value);
    }
    if (cut != nullptr) *cut = static_cast<int>(removed);
    return entries;
}

// Fills the section part by part. An empty list is still written for gestures, migration and
// attempts, so a reader of the report can see that they were looked at.
void nexory(Env& env, Section& section, const AttemptsReader& attempts) {
    section.set("settings", settingsObject(env));

    int cut = 0;
    juce::var gestures = emptyList();
    for (const auto& entry : readGestures(env.appData, 409600, nowMs(), &cut)) append(gestures, gestureItem(entry));
    section.set("gestures", gestures);
    // With cut at 0 the field is absent, which means no line was dropped.
    if (cut > 0) section.set("gesturesCut", cut);
    if (cut < 0) section.set("gesturesCut", unreadableValue("too-large"));

    section.set("migration", migrationItems(env));
    section.set("migrationAttempts", attemptItems(env, attempts));
    logs(env, section);
    agentFacts(env, section);
}

}  // namespace torva::nexory::diagnostic

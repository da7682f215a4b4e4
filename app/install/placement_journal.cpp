/*
 * Keeps migration.json, the record of what became of plug-in copies during placement operations.
 * readJournal turns the file into a Journal, and writeJournal writes the whole of it back after
 * setting an unreadable file aside. journalEntry changes only the Journal in memory, so its result
 * lasts only once writeJournal has run. None of these functions takes journalLock(): a caller that
 * reads, changes and writes holds it across all three, or another thread's changes could be lost
 * in between.
 */
#include "app/install/placement_journal.h"
#include "common/base/json_numbers.h"
#include "common/base/utf8_text.h"

#include <chrono>

#include "app/core/program_log.h"
#include "app/core/unreadable_files.h"
#include "app/store/settings/settings_file.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::migration {
namespace {

juce::String textOf(const std::string& text) { return lenientText(text); }

juce::String member(const juce::var& object, const char* name) {
    // A missing member reads as void and gives an empty string, so a record with fewer fields
    // still loads.
    const juce::var value = object.getProperty(name, juce::var());
    return value.isVoid() ? juce::String() : value.toString();
}

std::int64_t number(const juce::var& object, const char* name) {
    // A missing member, or one that is not a whole number, gives 0.
    return json::wholeNumber(object.getProperty(name, juce::var())).value_or(0);
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string journalFile(const std::string& folder) { return platform::joinPath(folder, "migration.json"); }

// A missing "v" reads as 0 and fails here just as another version number does.
bool isJournalValue(const juce::var& root) { return root.isObject() && number(root, "v") == 1; }

// A journal that cannot be read still holds the only record of copies kept
// in a reserve: before a new journal replaces it, it moves under a name of
// its own, for a person to read.
void keepUnreadableJournal(const std::string& folder) {
    const std::string file = journalFile(folder);
    // A file of another version counts as unreadable too, so it is set aside instead of being
    // overwritten. An absent file leaves nothing to keep.
    if (!entryPresent(file) || isJournalValue(settingsfile::read(file, journalFileLimit))) return;
    keepUnreadableAside(file, "installer");
}

}  // namespace

std::mutex& journalLock() {
    // Built on first use, which the language makes thread-safe, and shared by the whole process.
    static std::mutex lock;
    return lock;
}

Journal readJournal(const std::string& folder) {
    Journal journal;
    if (folder.empty()) return journal;
    const juce::var root = settingsfile::read(journalFile(folder), journalFileLimit);
    // The caller gets the same empty journal for an absent file and for an unreadable one; the
    // difference matters only when writing.
    if (!isJournalValue(root)) return journal;
    // When "records" is missing or not an array the list stays empty, and "restored" is still
    // read.
    if (const auto* records = root.getProperty("records", juce::var()).getArray()) {
        for (const auto& item : *records) {
            Record record;
            record.identity = member(item, "identity");
            record.format = member(item, "format");
            record.state = member(item, "state");
            record.stamp = member(item, "stamp");
            record.where = member(item, "where");
            record.at = number(item, "at");
            record.kind = member(item, "kind");
            record.product = member(item, "product");
            record.bundle = member(item, "bundle");
            record.path = member(item, "path");
            record.token = member(item, "token");
            record.operation = member(item, "operation");
            record.placed = member(item, "placed");
            journal.records.push_back(std::move(record));
        }
    }
    if (const auto* restored = root.getProperty("restored", juce::var()).getArray()) {
        for (const auto& item : *restored) {
            Restored entry;
            entry.identity = member(item, "identity");
            entry.reason = member(item, "reason");
            entry.at = number(item, "at");
            const juce::var seen = item.getProperty("cardSeen", juce::var());
            // Only a JSON true counts as seen; a missing member, a number or a string reads as
            // false.
            entry.cardSeen = seen.isBool() && static_cast<bool>(seen);
            journal.restored.push_back(std::move(entry));
        }
    }
    return journal;
}

bool writeJournal(const std::string& folder, const Journal& journal) {
    if (folder.empty()) return false;
    auto* root = new juce::DynamicObject();
    // Takes a reference to the new object, which is therefore freed on every way out of the
    // function.
    const juce::var rootValue(root);
    root->setProperty("v", 1);
    juce::Array<juce::var> records;
    for (const auto& record : journal.records) {
        auto* object = new juce::DynamicObject();
        object->setProperty("identity", record.identity);
        object->setProperty("format", record.format);
        object->setProperty("state", record.state);
        object->setProperty("stamp", record.stamp);
        object->setProperty("where", record.where);
        object->setProperty("at", static_cast<juce::int64>(record.at));
        // Records without an operation are written in the short form, with none of the fields that
        // belong to an operation.
        if (record.operation.isNotEmpty()) {
            object->setProperty("kind", record.kind);
            object->setProperty("product", record.product);
            object->setProperty("bundle", record.bundle);
            object->setProperty("path", record.path);
            object->setProperty("token", record.token);
            object->setProperty("operation", record.operation);
            if (record.placed.isNotEmpty()) object->setProperty("placed", record.placed);
        }
        records.add(juce::var(object));
    }
    root->setProperty("records", records);
    juce::Array<juce::var> restored;
    for (const auto& entry : journal.restored) {
        auto* object = new juce::DynamicObject();
        object->setProperty("identity", entry.identity);
        object->setProperty("reason", entry.reason);
        object->setProperty("at", static_cast<juce::int64>(entry.at));
        object->setProperty("cardSeen", entry.cardSeen);
        restored.add(juce::var(object));
    }
    root->setProperty("restored", restored);
    // Has to come before the write, which replaces the file and would leave nothing to set aside.
    keepUnreadableJournal(folder);
    return settingsfile::write(journalFile(folder), rootValue, ".writing");
}

void journalEntry(Journal& journal, const replace::Copy& copy, const replace::Request& request, const std::string& state,
                  const replace::StepResult& result) {
    const juce::String operation = textOf(request.operation);
    const juce::String path = textOf(copy.path);
    auto& records = journal.records;
    // Operation and path together identify a record, so the steps of one operation on one copy
    // update a single entry.
    const auto ours = [&](const Record& record) { return record.operation == operation && record.path == path; };
    // A copy that is back needs no record: its entry is erased, and if there is none nothing
    // changes.
    if (state == "back") {
        std::erase_if(records, ours);
        return;
    }
    auto found = std::find_if(records.begin(), records.end(), ours);
    if (found == records.end()) {
        // What earlier operations left for the same place goes, unless it is
        // a copy still kept in a reserve.
        std::erase_if(records, [&](const Record& record) {
            // An earlier "deleted" record for this path goes, while an "installed" one stays
            // beside the new record with its token. Records without an operation are spared
            // whatever their state.
            return record.operation.isNotEmpty() && record.path == path &&
                   (record.state == "restored" || record.state == "deleted" || record.state == "started");
        });
        Record record;
        record.identity = textOf(copy.identity);
        record.format = textOf(copy.format);
        record.state = "started";
        // A first value, which stands until a step result brings a place of its own.
        record.where = copy.mover == 1 ? "computer" : "account";
        record.at = nowMs();
        record.kind = textOf(copy.kind);
        record.product = textOf(copy.product);
        record.bundle = textOf(copy.bundle);
        record.path = path;
        record.operation = operation;
        records.push_back(std::move(record));
        // Erasing and appending invalidate the iterator found earlier, so it is taken again from
        // the new last record.
        found = records.end() - 1;
    }
    // "kept" is stored as "installed"; other states are stored as given.
    found->state = state == "kept" ? juce::String("installed") : textOf(state);
    // Empty result fields leave the record as it was: a step that reports only placedAt does not
    // wipe the token an earlier step saved. The time in `at` stays that of the first entry.
    if (!result.where.empty()) found->where = textOf(result.where);
    if (!result.stamp.empty()) found->stamp = textOf(result.stamp);
    if (!result.reservePath.empty()) found->token = textOf(result.reservePath);
    if (!result.placedAt.empty()) found->placed = textOf(result.placedAt);
}

}  // namespace torva::nexory::migration

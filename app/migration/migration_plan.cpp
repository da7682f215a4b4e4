/*
 * Works out what a migration can offer, from the legacy copies found, the journal of past
 * placements and the stores of set-aside copies. Journal helpers reduce the records to the last
 * install, the last restore and the current record of each place. The look combines these with the
 * plan's deliveries into three lists, each in the order of the legacy product table. Stamps serve
 * as dates throughout, read as UTC, both for the restore period and for the purge of old reserve
 * folders.
 */
#include "app/migration/migration_plan.h"

#include <algorithm>
#include <ctime>

#include "app/core/gesture.h"
#include "common/legacy/legacy_text_files.h"
#include "common/legacy/legacy_store.h"
#include "common/legacy/legacy_tables.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::migration {
namespace {

// Seconds since 1970 of a well-formed stamp read as UTC; -1 otherwise.
std::int64_t stampSeconds(const std::string& stamp) {
    // The form check has to come first, since the fixed positions and stoi below rely on digits
    // being there. "20240315-101530" gives year 124, month 2, day 15 and 10:15:30; position 8, the
    // dash, is skipped.
    if (!legacywin::hasStampForm(stamp)) return -1;
    std::tm parts{};
    const auto number = [&stamp](std::size_t at, std::size_t length) { return std::stoi(stamp.substr(at, length)); };
    parts.tm_year = number(0, 4) - 1900;
    parts.tm_mon = number(4, 2) - 1;
    parts.tm_mday = number(6, 2);
    parts.tm_hour = number(9, 2);
    parts.tm_min = number(11, 2);
    parts.tm_sec = number(13, 2);
    parts.tm_isdst = 0;
    // timegm reads the fields as UTC, so the result does not shift with the machine's time zone.
    const std::time_t seconds = timegm(&parts);
    return seconds == static_cast<std::time_t>(-1) ? -1 : static_cast<std::int64_t>(seconds);
}

// True only for a refused listing. A missing folder or another error gives false, so callers can
// tell "there but closed" from "not there".
bool accessDenied(const std::string& folder) {
    const auto listing = platform::listFolder(folder);
    return !listing && listing.error() == platform::winerr::accessDenied;
}

}  // namespace

juce::var Plan::deliveryOf(const juce::String& name) const {
    const auto found = deliveries.find(name);
    return found != deliveries.end() ? found->second : juce::var();
}

bool hasArtifacts(const juce::var& delivery) {
    return delivery.isObject() && delivery.getProperty("artifacts", {}).isArray();
}

juce::StringArray formatsOf(const juce::var& delivery) {
    juce::StringArray formats;
    if (!hasArtifacts(delivery)) return formats;
    // Lower case lets the look compare these names with the legacy table's format ids, and two
    // artifacts of one format count once.
    for (const auto& artifact : *delivery.getProperty("artifacts", {}).getArray())
        formats.addIfNotAlreadyThere(artifact.getProperty("format", {}).toString().toLowerCase());
    return formats;
}

std::int64_t stampMs(const std::string& stamp) {
    const std::int64_t seconds = stampSeconds(stamp);
    return seconds < 0 ? 0 : seconds * 1000;
}

std::int64_t lastInstalled(const Journal& journal, const juce::String& identity) {
    std::int64_t at = 0;
    for (const auto& record : journal.records)
        if (record.identity == identity && record.state == "installed") at = std::max(at, record.at);
    return at;
}

// The pointer leads into the journal's own list, so it holds only as long as the journal lives and
// that list is unchanged.
const Restored* latestRestored(const Journal& journal, const juce::String& identity) {
    const Restored* latest = nullptr;
    for (const auto& entry : journal.restored)
        if (entry.identity == identity && (latest == nullptr || entry.at > latest->at)) latest = &entry;
    return latest;
}

// The comparison is strict: restored at 500 after an install at 400 gives true, while an install
// at 500 or later gives false. An identity with no install counts as 0.
bool putBackSinceInstall(const Journal& journal, const juce::String& identity) {
    const Restored* latest = latestRestored(journal, identity);
    return latest != nullptr && !latest->cardSeen && latest->at > lastInstalled(journal, identity);
}

std::vector<Record> restorableRecords(const Journal& journal, const juce::String& identity) {
    const auto samePlace = [](const Record& a, const Record& b) {
        return a.format == b.format && a.where == b.where && a.path == b.path;
    };
    std::vector<Record> latest;
    for (const auto& record : journal.records) {
        if (record.identity != identity) continue;
        const auto held = std::find_if(latest.begin(), latest.end(), [&](const Record& r) { return samePlace(r, record); });
        if (held == latest.end())
            latest.push_back(record);
        else if (record.at >= held->at)
            *held = record;
    }
    // Filtering comes after the reduction on purpose. If a place was "installed" at 100 and has
    // another state at 200, the later record wins and is then dropped. Filtering first would bring
    // the outdated record from 100 back.
    std::erase_if(latest, [](const Record& r) { return r.state != "installed" || r.stamp.isEmpty(); });
    return latest;
}

std::vector<StoreEntry> readStoreIndex(const std::string& store) {
    std::vector<StoreEntry> entries;
    if (store.empty()) return entries;
    for (const auto& line : legacywin::readTextLines(platform::joinPath(store, "index.txt"), 4096)) {
        // The line is cut at its first two spaces and the rest is the format. Lines with fewer
        // spaces, a malformed stamp or an unknown product or format are skipped, so one bad line
        // does not lose the others.
        const auto first = line.find(' ');
        if (first == std::string::npos) continue;
        const auto second = line.find(' ', first + 1);
        if (second == std::string::npos) continue;
        StoreEntry entry{line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)};
        if (!legacywin::hasStampForm(entry.stamp) || legacywin::productById(entry.product) == nullptr ||
            legacywin::formatRow(entry.format) == nullptr)
            continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<StoreEntry> storeEntries(const Roots& roots) {
    auto entries = readStoreIndex(userStore(roots));
    const std::string computer = computerStore(roots);
    if (!computer.empty()) {
        auto more = readStoreIndex(computer);
        entries.insert(entries.end(), more.begin(), more.end());
    }
    return entries;
}

// Records with an operation are checked on disk, by their token or in the computer store. Records
// without one are looked up in the store index, where stamp, product and format must all match.
bool copyStillKept(const Record& record, const std::vector<StoreEntry>& entries, const Roots& roots) {
    if (record.operation.isNotEmpty()) {
        if (record.where != "computer")
            return record.token.isNotEmpty() &&
                   platform::entryKind(record.token.toStdString()) != platform::EntryKind::missing;
        const std::string store = computerStore(roots);
        if (store.empty()) return false;
        const std::string stamp = record.stamp.toStdString();
        // A stamp folder that refuses listing does exist, so the copy counts as kept rather than
        // lost.
        if (accessDenied(platform::joinPath(store, stamp))) return true;
        const auto found = legacywin::findStoredCopy(store, stamp, record.format.toStdString(),
                                                     platform::lastPart(record.path.toStdString()));
        return !found.holdingFolder.empty();
    }
    for (const auto& entry : entries)
        if (entry.stamp == record.stamp.toStdString() && entry.product == record.identity.toStdString() &&
            entry.format == record.format.toStdString())
            return true;
    return false;
}

LookLists lookLists(const Plan& plan, const std::vector<Copy>& copies, const Journal& journal,
                    const std::vector<StoreEntry>& entries, const Roots& roots, std::int64_t nowMs) {
    LookLists lists;
    // The row has to be taken by reference: copies are matched to it below by the address of their
    // table entry, which a copied row would not share.
    for (const auto& row : legacywin::legacyProducts) {
        const juce::String identity(row.id.data(), row.id.size());
        const juce::String name(row.familyName.data(), row.familyName.size());
        const juce::var delivery = plan.deliveryOf(name);
        const bool artifacts = hasArtifacts(delivery);
        const juce::StringArray offered = formatsOf(delivery);
        Snapshot::Item item;
        for (const auto& copy : copies) {
            if (copy.product != &row) continue;
            const juce::String format(copy.format->id.data(), copy.format->id.size());
            // Copies in a format the delivery does not offer are left out. Without an artifact
            // list there is nothing to compare with, so every copy of the product is listed, with
            // an empty version.
            if (artifacts && !offered.contains(format)) continue;
            item.copies.push_back({format, copy.version, juce::String(copy.folder), copy.kind == "computer"});
        }
        if (item.copies.empty()) continue;
        item.identity = identity;
        item.product = name;
        item.beta = row.beta;
        item.version = artifacts ? delivery.getProperty("version", {}).toString() : juce::String();
        if (putBackSinceInstall(journal, identity)) item.status = 2;
        lists.betasFound = lists.betasFound || row.beta;
        lists.items.push_back(std::move(item));
    }

    for (const auto& row : legacywin::legacyProducts) {
        const juce::String identity(row.id.data(), row.id.size());
        const std::int64_t installed = lastInstalled(journal, identity);
        juce::StringArray formats;
        std::int64_t earliest = 0;
        bool kept = false;
        for (const auto& record : restorableRecords(journal, identity)) {
            formats.addIfNotAlreadyThere(record.format);
            const std::int64_t at = stampMs(record.stamp.toStdString());
            // Here 0 stands for no date yet. The product's period runs from its oldest set-aside
            // copy, so records from 1 March and 5 March both count from 1 March.
            if (earliest == 0 || at < earliest) earliest = at;
            // One copy still in a store is enough, and once one is found the remaining records are
            // not looked up.
            kept = kept || copyStillKept(record, entries, roots);
        }
        if (formats.isEmpty() || installed == 0) continue;
        Snapshot::Restorable restorable;
        restorable.productId = identity;
        restorable.name = juce::String(row.familyName.data(), row.familyName.size());
        restorable.beta = row.beta;
        restorable.formats = formats;
        restorable.asideSince = earliest;
        restorable.until = earliest + keptMs;
        // A product whose period is over or whose copies are gone stays in the list, only with
        // canRestore false. At exactly 30 days it can no longer be restored.
        restorable.canRestore = kept && nowMs < earliest + keptMs;
        lists.restorables.push_back(std::move(restorable));
    }

    for (const auto& row : legacywin::legacyProducts) {
        const juce::String identity(row.id.data(), row.id.size());
        const Restored* latest = latestRestored(journal, identity);
        // The same condition as putBackSinceInstall, written out because the card also needs the
        // entry's time.
        if (latest == nullptr || latest->cardSeen || latest->at <= lastInstalled(journal, identity)) continue;
        Snapshot::Restored card;
        card.identity = identity;
        card.productId = juce::String(row.familyName.data(), row.familyName.size());
        card.retry = true;
        card.restoredAt = latest->at;
        // Due from exactly 604800000 ms, seven days, after the restore. Before that the card is
        // listed but not due.
        card.due = nowMs - latest->at >= retryDueMs;
        lists.retryCards.push_back(std::move(card));
    }
    return lists;
}

PurgeResult purgeReserveDays(const std::string& folder, std::int64_t nowSeconds) {
    PurgeResult result;
    if (!platform::folderExists(folder)) return result;
    const auto listing = platform::listFolder(folder);
    if (!listing) return result;
    for (const auto& entry : *listing) {
        // The folder's name decides its age, not its file times. Names that are not stamps give -1
        // and are left alone, as are plain files. The limit is 2592000 s, 30 days, and a folder of
        // exactly that age stays.
        const std::int64_t at = stampSeconds(entry.name);
        if (at < 0 || platform::entryKind(platform::joinPath(folder, entry.name)) != platform::EntryKind::folder ||
            nowSeconds - at <= 2592000)
            continue;
        const auto code = platform::removeTree(platform::joinPath(folder, entry.name));
        if (code == platform::winerr::success) {
            ++result.removed;
        } else {
            // Tested before the count goes up, so only the first failure's code is kept. A failed
            // removal does not stop the remaining ones.
            if (result.failed == 0) result.firstError = static_cast<int>(code);
            ++result.failed;
        }
    }
    return result;
}

// Records placed for the computer are reported as "service", all others as "disk". An empty answer
// is written as "no-answer", so the result field is never blank.
void reportStep(const std::string& step, const Record& record, const std::string& answer) {
    Gesture gesture;
    gesture.kind = record.where == "computer" ? "service" : "disk";
    gesture.from = "migration";
    gesture.step = step;
    gesture.product = record.identity.toStdString();
    gesture.formats = record.format.toStdString();
    gesture.place = record.where.toStdString();
    gesture.result = answer.empty() ? "no-answer" : answer;
    if (record.stamp.isNotEmpty()) gesture.detail = "stamp " + record.stamp.toStdString();
    gesture.write();
}

}  // namespace torva::nexory::migration

// The "plugins" section: the walk of the plug-in places, the maker's
// plug-ins with their editions, sizes, rights and signatures, the other
// brands in summary, and the groups of duplicate copies. Bounded by caps and
// the run's deadline, so a huge folder gives a partial section, never a late
// one.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "app/diagnostic/probes/binary_architectures.h"
#include "app/diagnostic/base/file_reading.h"
#include "app/diagnostic/readers/recognisers.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/sections/sections.h"
#include "app/diagnostic/base/text_helpers.h"
#include "app/diagnostic/base/windows_helpers.h"
#include "common/legacy/legacy_tables.h"
#include "platform/files/files.h"

namespace torva::nexory::diagnostic {
namespace {

// Walks the folders in env.pluginFolders into one vector of FoundPlugin, which the later steps
// read: the published names, the duplicate groups, the own items and the summary of the others.
// The groups and the list of own plug-ins hold pointers into that vector, so it must not grow or
// be moved once the walk is over. An empty edition marks another maker's plug-in and is what
// splits the two sides. The own items are published once before the signatures are checked and
// again afterwards, so a failure during the checks leaves the first list in the section.
constexpr int listingCap = 6000;
// Counted per place, over its whole tree: walkPlaces starts a new count for each place and the
// recursion shares it.
constexpr int visitCap = 20000;
constexpr int deepestWalk = 3;  // sub-folders entered below a place: depths 1 to 4
constexpr std::size_t listAllCap = 4000;
constexpr std::size_t brandCap = 40;
constexpr std::size_t otherDuplicatesCap = 25;

// Sort order of the own plug-ins in the report, lowest first. "torva" has no line of its own and
// falls to 3, after the betas.
int editionRank(const std::string& edition) {
    if (edition == "harbelle") return 0;
    if (edition == "former") return 1;
    if (edition == "former-beta") return 2;
    return 3;
}

// Key for the sets of paths already met: two spellings of a path that differ only in case count as
// one.
std::string lowerPath(const File& file) { return juce::String::fromUTF8(file.path().c_str()).toLowerCase().toStdString(); }

// Rights are probed on local paths only, and then only on a real machine or when the options ask
// for it explicitly.
bool mayProbeRights(const Env& env, const File& file) {
    return (realMachine(env.options) || env.options.probeFilesAnyway) && platform::isLocalPath(env, file);
}

// Does nothing when `from` holds no object, so a probe that returns an empty value leaves `into`
// as it was.
void copyProperties(juce::var& into, const juce::var& from) {
    if (auto* object = from.getDynamicObject())
        for (const auto& property : object->getProperties()) setField(into, property.name.toString().toRawUTF8(), property.value);
}

// Mount points count as links too, since either could lead the walk out of the place or back into
// a folder above it.
bool isLink(const File& file) {
    const auto kind = ::platform::entryKind(file.path());
    return kind == ::platform::EntryKind::symbolicLink || kind == ::platform::EntryKind::mountPoint;
}

File binaryOf(const FoundPlugin& plugin) {
    return plugin.identity.binary.empty() ? plugin.file : File(plugin.identity.binary);
}

// The strongest identity available: product id, then bundle identifier, then file name. Only the
// file name is lowercased, so "Echo.vst3" and "echo.vst3" without any ids share the key "echo".
std::string identityKey(const FoundPlugin& plugin) {
    if (!plugin.identity.productId.empty()) return plugin.identity.productId;
    if (!plugin.identity.bundleIdentifier.empty()) return plugin.identity.bundleIdentifier;
    return lowerAscii(stemOf(plugin.file));
}

using Groups = std::map<std::string, std::vector<const FoundPlugin*>>;

juce::var otherItem(const FoundPlugin& plugin) {
    juce::var item = newObject();
    const std::string name = plugin.identity.name.empty() ? stemOf(plugin.file) : plugin.identity.name;
    setField(item, "name", textValue(shortened(name, 80)));
    setField(item, "brand", textValue(shortened(plugin.identity.company.empty() ? "?" : plugin.identity.company, 60)));
    setField(item, "format", textValue(plugin.place.format));
    setField(item, "version", textValue(shortened(plugin.identity.version, 40)));
    setField(item, "place", textValue(plugin.place.kind));
    if (!plugin.identity.found) setField(item, "readable", false);
    return item;
}

// Totals and brand counts cover every other-brand plug-in, while the lists are capped. With 4200
// of them, listAll holds 4000 items, total says 4200 and "cut" is set.
juce::var othersSummary(const std::vector<FoundPlugin>& found, const Groups& otherGroups) {
    juce::var listAll = emptyList();
    int total = 0, notRead = 0;
    std::map<std::string, int> brands;
    for (const auto& plugin : found) {
        if (!plugin.edition.empty()) continue;
        if (static_cast<std::size_t>(listAll.size()) < listAllCap) append(listAll, otherItem(plugin));
        ++total;
        if (!plugin.identity.found) ++notRead;
        // Counted under the full company name, which is shortened only for display, so two long
        // names with the same first 60 characters stay separate. Plug-ins without a company share
        // "?".
        ++brands[plugin.identity.company.empty() ? "?" : plugin.identity.company];
    }
    std::vector<std::pair<std::string, int>> ordered(brands.begin(), brands.end());
    // The map hands the brands over in name order and the sort is stable, so brands with equal
    // counts stay in name order and the report doesn't change between runs.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    juce::var brandItems = emptyList();
    for (std::size_t i = 0; i < ordered.size() && i < brandCap; ++i) {
        juce::var item = newObject();
        setField(item, "brand", textValue(shortened(ordered[i].first, 60)));
        setField(item, "count", ordered[i].second);
        append(brandItems, item);
    }
    juce::var otherDuplicates = emptyList();
    for (const auto& [key, group] : otherGroups) {
        // Only groups of two or more are appended, so single copies don't use up the cap.
        if (static_cast<std::size_t>(otherDuplicates.size()) >= otherDuplicatesCap) break;
        if (group.size() >= 2) append(otherDuplicates, duplicateGroup(key, group));
    }
    juce::var summary = newObject();
    setField(summary, "total", total);
    if (notRead > 0) setField(summary, "notRead", notRead);
    setField(summary, "brandCount", static_cast<int>(brands.size()));
    setField(summary, "brands", brandItems);
    if (listAll.size() < total) setField(summary, "cut", true);
    setField(summary, "otherDuplicates", otherDuplicates);
    setField(summary, "listAll", listAll);
    return summary;
}

juce::var ownItem(const Env& env, const FoundPlugin& plugin) {
    const PluginIdentity& identity = plugin.identity;
    juce::var item = newObject();
    setField(item, "name", textValue(stemOf(plugin.file)));
    if (!identity.productId.empty()) setField(item, "product", textValue(identity.productId));
    setField(item, "format", textValue(plugin.place.format));
    setField(item, "version", textValue(identity.version));
    setField(item, "edition", textValue(plugin.edition));
    setField(item, "place", textValue(plugin.place.kind));
    setField(item, "path", textValue(plugin.file.path()));
    if (!identity.buildId.empty()) setField(item, "buildId", textValue(identity.buildId));
    if (!identity.environment.empty()) setField(item, "environment", textValue(identity.environment));

    // Architecture, size, date, rights and signature are taken from the binary inside a bundle
    // where the identity names one, otherwise from the plug-in file itself.
    const File binary = binaryOf(plugin);
    auto opened = ::platform::openFile(binary.path(), ::platform::accessRead, ::platform::shareAll,
                                       ::platform::Disposition::openExisting);
    if (opened) {
        // Shared ownership lets the reader handed to binaryArchitectures and the size query below
        // use the same open file.
        auto file = std::make_shared<::platform::File>(std::move(*opened));
        juce::var arch = emptyList();
        for (const auto& word : binaryArchitectures(platform::readerOf(file))) append(arch, textValue(word));
        setField(item, "arch", arch);
        const auto info = file->info();
        const double size = info ? static_cast<double>(info->size) : 0.0;
        // 104857.6 bytes are a tenth of a MiB, so this rounds to one decimal: 5000000 bytes give
        // 47.68, rounded to 48, hence 4.8. A failed size query gives 0.
        setField(item, "sizeMb", std::round(size / 104857.6) / 10.0);
    } else {
        setField(item, "readable", false);
    }
    // Asked by path and not through the open file, so a binary that can't be opened may still get
    // its date. A failed query passes 0 on.
    const auto info = ::platform::fileInfo(binary.path());
    const std::int64_t writtenMs = info ? ::platform::unixFromFileTime(info->lastWriteTime) * 1000 : 0;
    setField(item, "modified", localMinutes(writtenMs));
    if (mayProbeRights(env, binary)) {
        juce::var rights = platform::fileRights(binary);
        setField(rights, "movable", platform::isMovable(binary));
        setField(item, "rights", rights);
    }
    // Stays in place for plug-ins that checkSignatures skips or doesn't reach before the deadline.
    setField(item, "signature", juce::String("not-checked"));
    return item;
}

// A juce::var holding an object shares it when copied. The deep clones keep the published list
// apart from `items`, which the signature threads go on changing.
void publishOurs(const std::vector<juce::var>& items, Section& section) {
    juce::var copies = emptyList();
    for (const auto& item : items) append(copies, item.clone());
    section.set("ours", copies);
}

void walkPlaces(Env& env, Section& section, std::vector<FoundPlugin>& found) {
    // Both sets span all the places: a plug-in reachable from two places is recorded for the first
    // one only, and a parent folder shared by several places is probed once.
    std::set<std::string> seen, parentsSeen;
    for (const auto& place : env.pluginFolders) {
        // Places not reached before the deadline get no entry in "roots", whereas a place cut
        // short during its walk still gets one with the count so far.
        if (env.expired()) break;
        int visits = 0;
        const std::size_t before = found.size();
        juce::var item = newObject();
        setField(item, "folder", textValue(place.folder.path()));
        setField(item, "format", textValue(place.format));
        setField(item, "place", textValue(place.kind));
        if (!place.source.empty()) setField(item, "foundBy", textValue("by-" + place.source));
        const bool local = platform::isLocalPath(env, place.folder);
        if (local && mayProbeRights(env, place.folder)) {
            copyProperties(item, platform::fileRights(place.folder));
            const File parent = place.folder.parent();
            if (!parent.isEmpty() && parentsSeen.insert(lowerPath(parent)).second) {
                juce::var holder = platform::fileRights(parent);
                setField(holder, "folder", textValue(parent.path()));
                section.add("rootHolders", holder);
            }
        }
        // A place that isn't local is neither probed nor walked; its count carries the reason
        // instead of a number, so it can't be mistaken for an empty folder.
        if (!local) {
            setField(item, "count", unreadableValue("protected"));
        } else if (!place.folder.isFolder()) {
            setField(item, "count", unreadableValue("absent"));
        } else {
            findPlugins(env, place, place.folder, 0, visits, found, seen);
            // Only what this place added: plug-ins already recorded through an earlier,
            // overlapping place aren't counted again.
            setField(item, "count", static_cast<int>(found.size() - before));
        }
        section.add("roots", item);
    }
}

void publishOwnNames(Env& env, const std::vector<FoundPlugin>& found) {
    {
        // The lock covers only the additions to the list. The flag is raised after the block, so
        // whoever sees it set finds the names already there.
        const std::lock_guard guard(env.lock);
        for (const auto& plugin : found) {
            if (plugin.edition.empty()) continue;
            const std::string name = stemOf(plugin.file);
            if (std::find(env.ownPluginNames.begin(), env.ownPluginNames.end(), name) == env.ownPluginNames.end())
                env.ownPluginNames.push_back(name);
        }
    }
    env.ownNamesReady.exchange(true);
}

// Fills otherGroups for othersSummary and writes the own duplicates itself. Groups are kept per
// format, so a VST3 and an AU of the same product aren't duplicates of each other.
void writeDuplicates(Section& section, const std::vector<FoundPlugin>& found, Groups& otherGroups) {
    Groups ownGroups, formerGroups;
    for (const auto& plugin : found) {
        // Copies in such a folder take no part in any group, though they still appear in the item
        // lists.
        if (plugin.place.kind == "unused-folder") continue;
        const std::string key = identityKey(plugin) + "|" + plugin.place.format;
        (plugin.edition.empty() ? otherGroups : ownGroups)[key].push_back(&plugin);
        // A second grouping brings former editions and their successors together. A former copy
        // has no product id, so its file name is looked up among the table's non-beta rows; if the
        // row's familyName is "echo", the copy joins the plug-ins whose product id is "echo" in
        // the same format.
        if (plugin.edition.empty() || plugin.edition == "torva") continue;
        std::string product = plugin.identity.productId;
        if (product.empty())
            for (const auto& row : legacywin::legacyProducts)
                if (!row.beta && row.fileName == stemOf(plugin.file)) {
                    product = std::string(row.familyName);
                    break;
                }
        if (!product.empty()) formerGroups[product + "|" + plugin.place.format].push_back(&plugin);
    }
    for (auto& [key, group] : formerGroups)
        if (group.size() >= 2) ownGroups[key] = group;

    // Set even when nothing follows, so the report shows an empty list and not a missing field.
    section.set("duplicates", emptyList());
    std::set<std::string> listed;
    for (const auto& [key, group] : ownGroups) {
        if (group.size() < 2) continue;
        std::string paths;
        for (const auto* plugin : group) paths += plugin->file.path() + "\n";
        // Two former copies can form the same group under both their file name and their family
        // name. Both groups are filled in the order of `found`, so their joined paths are equal
        // and the second is dropped.
        if (listed.insert(paths).second) section.add("duplicates", duplicateGroup(key, group));
    }
}

// items[i] must describe ours[i]: the index a thread draws is used for both. This thread and a
// second one draw from the same counter, so each plug-in is checked at most once.
void checkSignatures(Env& env, Section& section, const std::vector<const FoundPlugin*>& ours, std::vector<juce::var>& items) {
    std::mutex itemsLock;
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        while (!env.expired()) {
            const std::size_t index = next.fetch_add(1);
            if (index >= ours.size()) return;
            if (!ours[index]->identity.found) continue;
            // Runs outside the lock, so the two checks can overlap; only the merge into `items` is
            // serialised.
            const juce::var record = platform::signatureOf(binaryOf(*ours[index]));
            const std::lock_guard guard(itemsLock);
            copyProperties(items[index], record);
        }
    };
    // A failure of the second worker is handed to this thread, which the run
    // turns into a failed section.
    std::exception_ptr secondFailure;
    std::thread second([&] {
        try {
            worker();
        } catch (...) {
            secondFailure = std::current_exception();
        }
    });
    try {
        worker();
    } catch (...) {
        // Destroying a thread that is still joinable ends the process, and the second worker uses
        // locals of this function, so it is joined before the exception leaves.
        second.join();
        throw;
    }
    second.join();
    // Read only after the join, when the second thread can no longer write it. On either failure
    // the list published earlier, without signatures, stays in the section.
    if (secondFailure) std::rethrow_exception(secondFailure);
    const std::lock_guard guard(itemsLock);
    publishOurs(items, section);
}

}  // namespace

// Keeps the case of the name, and for a name like ".vst3" returns the whole name. stemOf returns
// the whole name there too, so the stem is empty only when the name is.
std::string extensionOf(const File& file) {
    const std::string name = file.name();
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string stemOf(const File& file) {
    const std::string name = file.name();
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Recurses into plain folders only: a plug-in that is itself a folder is recorded and not entered.
// `visits` and `seen` are shared through the recursion, and reaching the cap or the deadline ends
// every level while keeping what was found.
void findPlugins(const Env& env, const platform::PlaceEntry& place, const File& folder, int depth, int& visits,
                 std::vector<FoundPlugin>& found, std::set<std::string>& seen) {
    const bool local = platform::isLocalPath(env, folder);
    for (const auto& entry : listFolder(env, folder, listingCap)) {
        if (env.expired()) return;
        if (++visits > visitCap) return;
        if (!platform::isPluginFile(entry, place.format)) {
            // `depth` is that of the folder being listed, 0 for the place itself. At depth 3 a
            // sub-folder is still entered and listed at depth 4, where the descent stops.
            if (depth <= deepestWalk && entry.isFolder() && !isLink(entry) && extensionOf(entry) != ".bundle")
                findPlugins(env, place, entry, depth + 1, visits, found, seen);
            continue;
        }
        if (!local) {
            // Recorded from its name alone: the file isn't opened, so identity and edition stay
            // empty and it counts among the others as not read.
            found.push_back({place, entry, PluginIdentity{}, std::string()});
            continue;
        }
        if (!seen.insert(lowerPath(entry)).second) continue;
        FoundPlugin plugin{place, entry, platform::pluginIdentity(entry), std::string()};
        plugin.edition = editionOf(plugin.identity, entry);
        found.push_back(std::move(plugin));
    }
}

// The order decides: a product id settles it, then the legacy table, then the company or bundle
// prefix. A legacy file name under an unrelated company matches none of these and gives "", so
// another maker's plug-in of the same name isn't claimed.
std::string editionOf(const PluginIdentity& identity, const File& file) {
    if (!identity.productId.empty()) return "harbelle";
    const std::string name = stemOf(file);
    const std::string& company = identity.company;
    for (const auto& row : legacywin::legacyProducts) {
        if (name != row.fileName) continue;
        // An empty company or "yourcompany" is accepted only here, where the file name already
        // matches; neither is enough in the test after the loop.
        if (company.empty() || containsNoCase(company, "torva") || containsNoCase(company, "t-orva") ||
            containsNoCase(company, "harbelle") || containsNoCase(company, "yourcompany"))
            return row.beta ? "former-beta" : "former";
    }
    if (ownBundlePrefix(identity.bundleIdentifier) || containsNoCase(company, "torva") || containsNoCase(company, "t-orva") ||
        containsNoCase(company, "harbelle"))
        return "torva";
    return "";
}

juce::var duplicateGroup(const std::string& key, const std::vector<const FoundPlugin*>& group) {
    juce::var item = newObject();
    setField(item, "name", textValue(group.empty() ? std::string() : stemOf(group.front()->file)));
    // The format follows the last bar, so a bar within the identity does no harm: "a|b|vst3" gives
    // "vst3".
    const auto bar = key.rfind('|');
    setField(item, "format", textValue(bar == std::string::npos ? key : key.substr(bar + 1)));
    std::string product;
    bool former = false, harbelle = false;
    juce::var copies = emptyList();
    for (const auto* plugin : group) {
        if (!plugin->identity.productId.empty()) product = plugin->identity.productId;
        former = former || plugin->edition == "former" || plugin->edition == "former-beta";
        harbelle = harbelle || plugin->edition == "harbelle";
        juce::var copy = newObject();
        setField(copy, "place", textValue(plugin->place.kind));
        setField(copy, "version", textValue(plugin->identity.version));
        if (!plugin->edition.empty()) setField(copy, "edition", textValue(plugin->edition));
        setField(copy, "path", textValue(plugin->file.path()));
        append(copies, copy);
    }
    if (!product.empty()) setField(item, "product", textValue(product));
    setField(item, "copies", copies);
    // Tells that an old edition and its successor are installed side by side, which the groups
    // merged in writeDuplicates make visible.
    if (former && harbelle) setField(item, "formerAndHarbelle", true);
    return item;
}

void plugins(Env& env, Section& section) {
    std::vector<FoundPlugin> found;
    try {
        walkPlaces(env, section, found);
    } catch (...) {
        // Even a failed walk publishes the names it found and raises the flag, so the flag doesn't
        // stay down because of the failure.
        publishOwnNames(env, found);
        throw;
    }
    publishOwnNames(env, found);

    Groups otherGroups;
    writeDuplicates(section, found, otherGroups);

    std::vector<const FoundPlugin*> ours;
    for (const auto& plugin : found)
        if (!plugin.edition.empty()) ours.push_back(&plugin);
    // Sorted before the items are built, since `items` and `ours` must keep the same order for
    // checkSignatures. Plug-ins of equal rank keep the order of the walk.
    std::stable_sort(ours.begin(), ours.end(),
                     [](const FoundPlugin* a, const FoundPlugin* b) { return editionRank(a->edition) < editionRank(b->edition); });
    std::vector<juce::var> items;
    for (const auto* plugin : ours) items.push_back(ownItem(env, *plugin));
    publishOurs(items, section);
    section.set("others", othersSummary(found, otherGroups));

    checkSignatures(env, section, ours, items);
    reserveFolders(env, section);
}

}  // namespace torva::nexory::diagnostic

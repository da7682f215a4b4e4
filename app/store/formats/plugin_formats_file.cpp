/*
 * Converts the format settings to and from a JSON object of version 1, checking members on the way
 * in and filtering names on the way out. Loading first decides whether the file can be taken as a
 * whole, then builds the settings part by part; saving turns them into one object and replaces the
 * file. Reading keeps two rules: choosing needs a ticked format, and what the migration step
 * recorded stays within the kept formats, which are therefore read first.
 */
#include "app/store/formats/plugin_formats_file.h"

#include "app/core/target_system.h"
#include "app/store/settings/settings_file.h"

namespace torva::nexory::formats {
namespace {

bool allowed(const juce::String& name, bool windows) { return isKnown(name) && !(windows && name == "au"); }

// The table's formats that the array holds as exact strings, in table order.
juce::StringArray formatsIn(const juce::var& list, bool windows) {
    // Anything but an array gives an empty list, and items that are no strings are skipped.
    // ["clap", "vst3", "clap", 5] becomes "vst3", "clap".
    juce::StringArray found;
    if (const auto* items = list.getArray())
        for (const auto& item : *items)
            if (item.isString() && allowed(item.toString(), windows)) found.addIfNotAlreadyThere(item.toString());
    return inTableOrder(found, windows);
}

PerProduct readKept(const juce::var& source, bool windows) {
    PerProduct kept;
    auto* object = source.getDynamicObject();
    if (object == nullptr) return kept;
    int seen = 0;
    for (const auto& member : object->getProperties()) {
        // Members are counted before they are checked, so invalid ones use up the limit too; the
        // 513th ends the loop.
        if (++seen > keptLimit) break;
        const juce::String id = member.name.toString();
        if (!isProductKey(id) || !member.value.isArray()) continue;
        // A product whose list comes out empty gets no entry, so each entry read here holds at
        // least one format.
        if (juce::StringArray list = formatsIn(member.value, windows); !list.isEmpty()) kept[id] = list;
    }
    return kept;
}

juce::var keptJson(const PerProduct& kept) {
    auto* object = new juce::DynamicObject();
    // The var shares ownership of the new object, so the raw pointer stays valid while value lives
    // and nothing has to be deleted.
    const juce::var value(object);
    for (const auto& [id, list] : kept) {
        if (!isProductKey(id)) continue;
        // The list's own order, as "ticked" is written.
        juce::Array<juce::var> names;
        for (const auto& name : list)
            if (isKnown(name)) names.add(name);
        if (!names.isEmpty()) object->setProperty(id, names);
    }
    return value;
}

}  // namespace

std::string file() { return settingsfile::beside("plugin-formats.json"); }

Settings read(const juce::var& parsed, bool windows) {
    Settings settings;
    // The type tests matter because the conversion to double would also turn the text "1" or true
    // into 1.0.
    const juce::var version = parsed.getProperty("version", {});
    if (!parsed.isObject() || !(version.isInt() || version.isInt64() || version.isDouble()) ||
        static_cast<double>(version) != 1.0)
        return settings;
    settings.ticked = formatsIn(parsed.getProperty("ticked", {}), windows);
    const juce::var choosing = parsed.getProperty("choosing", {});
    // Needs the filtered list from above. On Windows, choosing with only "au" ticked leaves that
    // list empty, so choosing falls back to false and every format is wanted.
    settings.choosing = choosing.isBool() && static_cast<bool>(choosing) && !settings.ticked.isEmpty();
    if (!settings.choosing) settings.ticked.clear();
    settings.kept = readKept(parsed.getProperty("kept", {}), windows);

    const juce::var after = parsed.getProperty("afterMigration", {});
    if (after.isObject()) {
        const juce::var done = after.getProperty("done", {});
        settings.afterMigrationDone = done.isBool() && static_cast<bool>(done);
        for (auto& [id, list] : readKept(after.getProperty("kept", {}), windows)) {
            // Only formats also kept at the top level survive: "vst3" kept there and "vst3",
            // "clap" recorded here give "vst3". A product without a top-level entry is dropped.
            const auto top = settings.kept.find(id);
            if (top == settings.kept.end()) continue;
            juce::StringArray both;
            for (const auto& name : list)
                if (top->second.contains(name)) both.add(name);
            if (!both.isEmpty()) settings.afterMigrationKept[id] = both;
        }
    }
    return settings;
}

juce::var toJson(const Settings& settings) {
    auto* object = new juce::DynamicObject();
    const juce::var value(object);
    object->setProperty("version", 1);
    object->setProperty("choosing", settings.choosing);
    juce::Array<juce::var> ticked;
    if (settings.choosing)
        for (const auto& name : settings.ticked)
            if (isKnown(name)) ticked.add(name);
    object->setProperty("ticked", ticked);
    object->setProperty("kept", keptJson(settings.kept));
    // The member is left out while the step has recorded nothing; reading then gives the same
    // false and empty map.
    if (settings.afterMigrationDone || !settings.afterMigrationKept.empty()) {
        auto* after = new juce::DynamicObject();
        after->setProperty("done", settings.afterMigrationDone);
        after->setProperty("kept", keptJson(settings.afterMigrationKept));
        object->setProperty("afterMigration", juce::var(after));
    }
    return value;
}

Settings load(const std::string& path) {
    // A file this build cannot take whole (a newer version, a member of
    // another type) would be written over with defaults by the next change.
    const auto usable = [](juce::DynamicObject& file) {
        using settingsfile::absentOr;
        // Only the members' types count here: "ticked" as a text refuses the file, while an
        // unknown name inside the array passes and is dropped later by read.
        if (!settingsfile::versionOne(file) || !absentOr(file, "choosing", &juce::var::isBool) ||
            !absentOr(file, "ticked", &juce::var::isArray) || !settingsfile::absentOrObject(file, "kept") ||
            !settingsfile::absentOrObject(file, "afterMigration"))
            return false;
        const auto* after = file.getProperty("afterMigration").getDynamicObject();
        return after == nullptr || (absentOr(*after, "done", &juce::var::isBool) && settingsfile::absentOrObject(*after, "kept"));
    };
    return read(settingsfile::readKeeping(path, fileLimit, "formats", usable), target::windows);
}

bool save(const std::string& path, const Settings& settings) {
    // Tested first because settingsfile::write reports an empty path as a failure.
    if (path.empty()) return true;
    if (settingsfile::write(path, toJson(settings))) return true;
    juce::Logger::outputDebugString("Harbelle Nexory: plugin-formats.json not saved (the choice holds until Nexory closes)");
    return false;
}

}  // namespace torva::nexory::formats

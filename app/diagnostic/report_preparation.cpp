/*
 * Turns the raw report into the one prepared for sending: a scrubbed copy, with statistics of the
 * masked projects and counts of the masks, cut down towards the size limit. The Scrubber fills its
 * projects and counts while redact walks the tree, so prepareReport reads them only after
 * redactReport. Redaction builds a new tree, whereas trimLists, cutToSize and withInDaw change the
 * report they are given.
 */
#include "app/diagnostic/report_preparation.h"

#include <algorithm>

#include "app/diagnostic/report_text.h"
#include "app/diagnostic/report_values.h"

namespace torva::nexory::diagnostic {
namespace {

template <std::size_t N>
bool oneOf(const juce::String& key, const char* const (&keys)[N]) {
    return std::any_of(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; });
}

constexpr const char* versionKeys[] = {"version", "build", "buildId", "systemBuild", "moduleVersion"};
constexpr const char* pathKeys[] = {"path", "file", "folder", "runningFrom", "cameFrom", "keptAt"};

std::string utf8Of(const juce::String& text) { return {text.toRawUTF8(), text.getNumBytesAsUTF8()}; }

// Walks the tree depth first. key is the raw name of the property that holds the value, and list
// items inherit it, so each string in a list under "path" is scrubbed as a path.
juce::var redact(const juce::var& value, const juce::String& key, Scrubber& scrubber) {
    if (value.isString()) {
        const std::string text = utf8Of(value.toString());
        if (oneOf(key, versionKeys)) return textValue(scrubVersion(scrubber, text));
        if (oneOf(key, pathKeys)) return textValue(scrubPath(scrubber, text));
        return textValue(scrubValue(scrubber, text));
    }
    if (const auto* items = value.getArray()) {
        juce::Array<juce::var> out;
        out.ensureStorageAllocated(items->size());
        for (const auto& item : *items) out.add(redact(item, key, scrubber));
        return out;
    }
    if (auto* object = value.getDynamicObject()) {
        auto* out = new juce::DynamicObject();
        // Wrapped at once, so the var owns the new object if a later step throws.
        juce::var result(out);
        for (const auto& property : object->getProperties()) {
            const juce::String name = property.name.toString();
            const juce::String scrubbed = textValue(scrubValue(scrubber, utf8Of(name))).toString();
            const juce::var child = redact(property.value, name, scrubber);
            out->setProperty(scrubbed.isEmpty() ? property.name : juce::Identifier(scrubbed), child);
        }
        return result;
    }
    return value;
}

struct CutPass {
    const char* key;
    int keep;
    bool fromEnd;
};

// Applied in order until the report fits, with tighter limits later: "lines" keeps 120 entries,
// then 60, then 20. With fromEnd true the last entries stay, otherwise the first.
constexpr CutPass cutPasses[] = {
    {"lines", 120, true},  {"listAll", 2000, false}, {"agentLog", 150, true},
    {"lines", 60, true},   {"listAll", 800, false},  {"ours", 120, false},
    {"lines", 20, true},   {"listAll", 100, false},  {"listed", 4, false},
};

// The text and the JSON must each fit on their own, not as a sum; both are built in full at every
// call.
bool fits(const juce::var& report, std::size_t limit) {
    const std::size_t text = reportText(report, 0).getNumBytesAsUTF8();
    const std::size_t json = toJson(report).getNumBytesAsUTF8();
    return limit >= std::max(text, json);
}

}  // namespace

juce::var redactReport(const juce::var& report, Scrubber& scrubber) { return redact(report, {}, scrubber); }

juce::var prepareReport(const MaskedNames& masked, const juce::var& report, bool keepFileNames) {
    Scrubber scrubber(masked, keepFileNames);
    juce::var out = redactReport(report, scrubber);

    // The fields below are added after redaction, so they do not pass through the scrubber, and
    // before cutToSize, so they count towards the size.
    juce::Array<juce::var> projects;
    int number = 1;
    for (const auto& project : scrubber.projects) {
        juce::var record = newObject();
        setField(record, "name", "[Projet " + juce::String(number++) + "]");
        setField(record, "kind", textValue(project.kind));
        setField(record, "length", project.length);
        setField(record, "accents", project.accents);
        setField(record, "special", project.special);
        setField(record, "sure", project.sure);
        projects.add(record);
    }
    setField(out, "projects", projects);

    juce::var counts = newObject();
    for (const auto& [key, count] : scrubber.counts) setField(counts, key.c_str(), count);
    setField(out, "masked", counts);

    cutToSize(out, reportLimitBytes);
    return out;
}

// Copied vars share their arrays and objects by reference count, so edits made here reach the
// caller's tree. changed is only ever set to true; cutToSize starts each pass with it false.
void trimLists(juce::var& node, const juce::String& key, int keep, bool fromEnd, bool& changed) {
    if (auto* items = node.getArray()) {
        for (auto& item : *items) trimLists(item, key, keep, fromEnd, changed);
        return;
    }
    auto* object = node.getDynamicObject();
    if (object == nullptr) return;
    // The count is read again at each step: "cut" added here is visited too.
    for (int i = 0; i < object->getProperties().size(); ++i) {
        const juce::Identifier name = object->getProperties().getName(i);
        juce::var value = object->getProperties().getValueAt(i);
        const auto* items = value.getArray();
        if (name.toString() == key && items != nullptr && items->size() > keep) {
            // With 130 entries, keep 120 and fromEnd, from is 10 and entries 10 to 129 stay. A
            // list of exactly keep entries is left alone.
            const int from = fromEnd ? items->size() - keep : 0;
            juce::Array<juce::var> kept;
            kept.ensureStorageAllocated(keep);
            for (int k = 0; k < keep; ++k) kept.add(items->getReference(from + k));
            object->setProperty(name, kept);
            object->setProperty("cut", true);
            changed = true;
        } else {
            trimLists(value, key, keep, fromEnd, changed);
        }
    }
}

void cutToSize(juce::var& report, std::size_t limitBytes) {
    for (const auto& pass : cutPasses) {
        // Measured before each pass, so a report that fits is not touched. Nothing is measured
        // after the last pass, so the result can still exceed the limit.
        if (fits(report, limitBytes)) return;
        bool changed = false;
        trimLists(report, pass.key, pass.keep, pass.fromEnd, changed);
        if (changed && report.getDynamicObject() != nullptr) setField(report, "cut", true);
    }
}

juce::var withInDaw(juce::var& report, const std::string& inDaw) {
    juce::var sections = report.getProperty("sections", {});
    juce::var about = sections.getProperty("about", {});
    if (about.getDynamicObject() == nullptr) {
        about = newObject();
        if (sections.getDynamicObject() != nullptr) setField(sections, "about", about);
    }
    setField(about, "inDaw", textValue(inDaw));
    // The added name may push the report over the limit again.
    cutToSize(report, reportLimitBytes);
    return report;
}

}  // namespace torva::nexory::diagnostic

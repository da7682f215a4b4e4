#include "app/diagnostic/report/report_preparation.h"

#include <algorithm>
#include <cmath>

#include "app/diagnostic/report/report_text.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic {
namespace {

template <std::size_t N>
bool oneOf(const juce::String& key, const char* const (&keys)[N]) {
    return std::any_of(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; });
}

constexpr const char* versionKeys[] = {"version", "build", "buildId", "systemBuild", "moduleVersion"};
constexpr const char* pathKeys[] = {"path", "file", "folder", "runningFrom", "cameFrom", "keptAt"};

std::string utf8Of(const juce::String& text) { return {text.toRawUTF8(), text.getNumBytesAsUTF8()}; }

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

constexpr CutPass cutPasses[] = {
    {"lines", 120, true},  {"listAll", 2000, false}, {"agentLog", 150, true},
    {"lines", 60, true},   {"listAll", 800, false},  {"ours", 120, false},
    {"lines", 20, true},   {"listAll", 100, false},  {"listed", 4, false},
};

// The larger of the French text's and the JSON's bytes.
std::size_t measured(const juce::var& report) {
    const std::size_t text = reportText(report, 0).getNumBytesAsUTF8();
    const std::size_t json = toJson(report).getNumBytesAsUTF8();
    return std::max(text, json);
}

bool fits(const juce::var& report, std::size_t limit) { return limit >= measured(report); }

// The last pass, for a report that the nine passes could not bring under
// the limit (the reserves' copies, the gestures and the logs at their caps
// are never cut by them): whatever list or text is still the largest loses
// what the report is over by (and a quarter more), at most half of itself,
// measure after measure, so that support always gets a report. Logs and
// journals keep their newest entries, other lists their first ones.
constexpr const char* newestLastKeys[] = {"lines",     "agentLog",   "updateLog", "serviceLog",
                                          "lastResult", "gestures",  "lastReplies"};
constexpr std::size_t shortestCutText = 128;
constexpr int lastPassMeasures = 64;

// Where a list or text stands: in an object under a name, or as an
// element of a list.
struct Spot {
    juce::DynamicObject* holder = nullptr;
    juce::Identifier name;
    juce::Array<juce::var>* list = nullptr;
    int index = -1;
};

// The list or text that holds the most bytes of its own (not counting the
// lists and texts inside it, which are weighed themselves): a list of five
// reserves is not halved for the copies each of them lists.
struct Largest {
    std::size_t ownBytes = 0;
    Spot spot;
    juce::String key;  // the key it stands under
};

struct Weight {
    std::size_t bytes = 0;         // about the bytes of the value's JSON
    std::size_t inCandidates = 0;  // of which in the lists and texts inside it
};

Weight weigh(const juce::var& value, const juce::String& key, const Spot& spot, Largest& largest) {
    Weight weight;
    if (value.isString()) {
        weight.bytes = static_cast<std::size_t>(value.toString().getNumBytesAsUTF8()) + 2;
    } else if (auto* items = value.getArray()) {
        weight.bytes = 2;
        for (int i = 0; i < items->size(); ++i) {
            const Weight item = weigh(items->getReference(i), key, Spot{nullptr, {}, items, i}, largest);
            weight.bytes += item.bytes + 2;
            weight.inCandidates += item.inCandidates;
        }
    } else if (auto* object = value.getDynamicObject()) {
        weight.bytes = 2;
        for (const auto& property : object->getProperties()) {
            const Weight child = weigh(property.value, property.name.toString(),
                                       Spot{object, property.name, nullptr, -1}, largest);
            weight.bytes += static_cast<std::size_t>(property.name.toString().getNumBytesAsUTF8()) + 4 + child.bytes;
            weight.inCandidates += child.inCandidates;
        }
    } else {
        weight.bytes = static_cast<std::size_t>(value.toString().length());
    }
    // Texts inside a list go with their list; a text under a key is weighed alone.
    const auto* items = value.getArray();
    const bool candidate = (items != nullptr && !items->isEmpty()) ||
                           (value.isString() && spot.holder != nullptr && weight.bytes > shortestCutText);
    if (candidate) {
        const std::size_t own = weight.bytes - weight.inCandidates;
        if (own > largest.ownBytes) largest = {own, spot, key};
        weight.inCandidates = weight.bytes;
    }
    return weight;
}

// The share of `total` to drop to win back `over` bytes from `ownBytes`: a
// quarter more than the estimate asks, at least one, at most half.
std::size_t toDrop(std::size_t total, std::size_t over, std::size_t ownBytes) {
    const double share = std::min(0.5, 1.25 * static_cast<double>(over) / static_cast<double>(ownBytes));
    const auto drop = static_cast<std::size_t>(std::ceil(share * static_cast<double>(total)));
    return std::clamp<std::size_t>(drop, 1, std::max<std::size_t>(1, total / 2));
}

// Shortens the largest; false when nothing is left to shorten.
bool shortenLargest(juce::var& report, std::size_t over) {
    Largest largest;
    weigh(report, {}, Spot{}, largest);
    const Spot& spot = largest.spot;
    if (largest.ownBytes == 0 || (spot.holder == nullptr && spot.list == nullptr)) return false;
    const juce::var value = spot.holder != nullptr ? spot.holder->getProperty(spot.name) : spot.list->getReference(spot.index);
    juce::var shorter;
    if (const auto* items = value.getArray()) {
        const auto size = static_cast<std::size_t>(items->size());
        const int keep = static_cast<int>(size - std::min(size, toDrop(size, over, largest.ownBytes)));
        const int from = oneOf(largest.key, newestLastKeys) ? items->size() - keep : 0;
        juce::Array<juce::var> kept;
        kept.ensureStorageAllocated(keep);
        for (int k = 0; k < keep; ++k) kept.add(items->getReference(from + k));
        shorter = kept;
    } else {
        const std::string text = utf8Of(value.toString());
        shorter = textValue(shortened(text, text.size() - toDrop(text.size(), over, largest.ownBytes)));
    }
    if (spot.holder != nullptr) {
        spot.holder->setProperty(spot.name, shorter);
        spot.holder->setProperty("cut", true);
    } else {
        spot.list->set(spot.index, shorter);
    }
    return true;
}

void cutWhateverIsLargest(juce::var& report, std::size_t limit) {
    auto* top = report.getDynamicObject();
    if (top == nullptr) return;
    int cuts = 0;
    for (int measure = 0; measure < lastPassMeasures; ++measure) {
        const std::size_t size = measured(report);
        if (size <= limit || !shortenLargest(report, size - limit)) break;
        top->setProperty("cut", true);
        top->setProperty("cutToFit", ++cuts);
    }
}

}  // namespace

juce::var redactReport(const juce::var& report, Scrubber& scrubber) { return redact(report, {}, scrubber); }

juce::var prepareReport(const MaskedNames& masked, const juce::var& report, bool keepFileNames) {
    Scrubber scrubber(masked, keepFileNames);
    juce::var out = redactReport(report, scrubber);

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
        if (fits(report, limitBytes)) return;
        bool changed = false;
        trimLists(report, pass.key, pass.keep, pass.fromEnd, changed);
        if (changed && report.getDynamicObject() != nullptr) setField(report, "cut", true);
    }
    cutWhateverIsLargest(report, limitBytes);
}

juce::var withInDaw(juce::var& report, const std::string& inDaw) {
    juce::var sections = report.getProperty("sections", {});
    juce::var about = sections.getProperty("about", {});
    if (about.getDynamicObject() == nullptr) {
        about = newObject();
        // "about" comes first among the sections, as when the run writes it.
        if (auto* object = sections.getDynamicObject()) {
            auto& properties = object->getProperties();
            juce::NamedValueSet others = properties;
            others.remove("about");
            properties.clear();
            properties.set("about", about);
            for (const auto& property : others) properties.set(property.name, property.value);
        }
    }
    setField(about, "inDaw", textValue(inDaw));
    cutToSize(report, reportLimitBytes);
    return report;
}

}  // namespace torva::nexory::diagnostic

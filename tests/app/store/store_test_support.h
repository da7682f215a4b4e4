/*
 * Turns short JSON descriptions of a case into the records that the catalogue code works on. The
 * JSON comes from a fixture file or from text; installedOf builds the largest record from it,
 * leaving each copy to copyOf and the format settings to settingsOf. These read members through
 * small helpers that supply a default for an absent one, so a case need name only what matters to
 * it. Nothing here keeps state, and the functions are inline because several test sources may
 * include the header.
 */
#pragma once
// Shared helpers of the catalogue model's tests: JSON fixtures and the few
// records most cases are made of.
#include <string>

#include <juce_core/juce_core.h>

#include "app/store/catalogue/install_state.h"
#include "app/store/catalogue/session.h"
#include "support/temp_machine.h"

namespace store_testing {

// tests/app/store/fixtures/<name>, parsed.
inline juce::var fixture(const std::string& name) {
    // Built from the source directory, so the tests find their fixtures whatever directory they
    // are started in.
    const auto path = testing_support::sourceDir() / "tests" / "app" / "store" / "fixtures" / name;
    juce::var value;
    const juce::Result result = juce::JSON::parse(juce::File(path.string()).loadFileAsString(), value);
    // The exception carries the file name, so a broken fixture is named in the test's output.
    if (result.failed()) throw std::runtime_error(name + ": " + result.getErrorMessage().toStdString());
    return value;
}

// Unlike fixture, this does not throw: text that cannot be parsed gives a void var.
inline juce::var json(const std::string& text) { return juce::JSON::parse(juce::String::fromUTF8(text.c_str())); }

// The same JSON value, members in any order (1 and 1.0 differ by type only).
inline bool sameJson(const juce::var& a, const juce::var& b) {
    // Once both sides are known to be of the same kind, the pointers taken from b below can be
    // used without a check of their own.
    if (a.isObject() != b.isObject() || a.isArray() != b.isArray()) return false;
    if (auto* left = a.getDynamicObject()) {
        auto* right = b.getDynamicObject();
        // With equal counts, finding each left member on the right is enough; the right side
        // cannot hold an extra one.
        if (left->getProperties().size() != right->getProperties().size()) return false;
        for (const auto& member : left->getProperties())
            if (!right->hasProperty(member.name) || !sameJson(member.value, right->getProperty(member.name))) return false;
        return true;
    }
    if (const auto* left = a.getArray()) {
        const auto* right = b.getArray();
        if (left->size() != right->size()) return false;
        for (int i = 0; i < left->size(); ++i)
            if (!sameJson(left->getReference(i), right->getReference(i))) return false;
        return true;
    }
    // The == of juce::var converts between types, so the number 1 would equal the string "1".
    // Kinds are compared first to keep these apart, while whole and decimal numbers may still be
    // equal.
    if (a.isString() != b.isString() || a.isBool() != b.isBool() || a.isVoid() != b.isVoid()) return false;
    return a == b;
}

// Anything but an array, an absent member included, gives an empty list. Items that are not
// strings are converted.
inline juce::StringArray strings(const juce::var& list) {
    juce::StringArray out;
    if (const auto* items = list.getArray())
        for (const auto& item : *items) out.add(item.toString());
    return out;
}

// The default stands in only for an absent member; one that is present but empty stays empty, so a
// case can ask for an empty text.
inline juce::String text(const juce::var& object, const char* member, const char* otherwise = "") {
    return object.hasProperty(member) ? object[member].toString() : juce::String(otherwise);
}

inline bool flagOf(const juce::var& object, const char* member, bool otherwise) {
    return object.hasProperty(member) ? static_cast<bool>(object[member]) : otherwise;
}

// {"choosing", "ticked", "kept": {id: [...]}}
inline torva::nexory::formats::Settings settingsOf(const juce::var& source) {
    torva::nexory::formats::Settings settings;
    // A void source is fine and gives choosing false with empty lists, which is how installedOf
    // passes on a case without "settings".
    settings.choosing = flagOf(source, "choosing", false);
    settings.ticked = strings(source["ticked"]);
    if (auto* kept = source["kept"].getDynamicObject())
        for (const auto& member : kept->getProperties()) settings.kept[member.name.toString()] = strings(member.value);
    return settings;
}

// A descriptor of product p (or "productId") with one artifact per format.
inline juce::var descriptorOf(const juce::var& build) {
    // DynamicObject is reference counted, and the var made from it at the end takes ownership; the
    // same goes for each artifact below.
    auto* out = new juce::DynamicObject();
    out->setProperty("schemaVersion", 1);
    out->setProperty("productId", text(build, "productId", "p"));
    out->setProperty("buildId", text(build, "buildId", "b-2"));
    out->setProperty("version", text(build, "version", "2.0"));
    juce::Array<juce::var> artifacts;
    for (const auto& format : strings(build["formats"])) {
        // The artifacts of a descriptor differ only in their format; hash, size and path are fixed
        // fillers of a plausible shape.
        auto* artifact = new juce::DynamicObject();
        artifact->setProperty("format", format);
        artifact->setProperty("sha256", juce::String::repeatedString("a", 64));
        artifact->setProperty("size", 4096);
        artifact->setProperty("path", "/api/nexory/download/" + juce::String::repeatedString("d", 40));
        artifacts.add(juce::var(artifact));
    }
    out->setProperty("artifacts", artifacts);
    return juce::var(out);
}

// A copy of product p, build b-2, version 2.0, placed, unless the source says otherwise.
inline torva::nexory::ui::InstalledCopy copyOf(const juce::var& source) {
    torva::nexory::ui::InstalledCopy copy;
    copy.productId = text(source, "product", "p");
    copy.buildId = text(source, "build", "b-2");
    copy.version = text(source, "version", "2.0");
    // The one text here without a default of its own: a copy has an empty format unless the case
    // names one.
    copy.format = text(source, "format");
    copy.path = text(source, "path", "C:\\Program Files\\Common Files\\VST3\\P.vst3");
    copy.placed = flagOf(source, "placed", true);
    copy.excluded = flagOf(source, "excluded", false);
    return copy;
}

// The snapshot a case describes: "known", "copies", "settings", "chosenFolders", "excludedFormats".
inline torva::nexory::ui::Installed installedOf(const juce::var& source) {
    torva::nexory::ui::Installed installed;
    // Known unless the case says otherwise, so an empty description means a machine that was
    // looked at and has no copies.
    installed.known = flagOf(source, "known", true);
    if (const auto* copies = source["copies"].getArray())
        for (const auto& copy : *copies) installed.copies.push_back(copyOf(copy));
    installed.formats = settingsOf(source["settings"]);
    installed.excludedFormats = strings(source["excludedFormats"]);
    if (auto* folders = source["chosenFolders"].getDynamicObject())
        for (const auto& member : folders->getProperties())
            installed.chosenFolders[member.name.toString()] = member.value.toString();
    return installed;
}

// The id fills the first two fields, and the record is handed over as it is, without being checked
// against the id.
inline torva::nexory::ui::ProductState productOf(const juce::String& id, const juce::var& record, bool inLibrary = true) {
    return torva::nexory::ui::ProductState{id, id, record, inLibrary};
}

}  // namespace store_testing

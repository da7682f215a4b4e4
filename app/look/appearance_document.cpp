/*
 * Checks an appearance document by building a new one, so the result holds only the known sections
 * and accepted values. validate copies each member through sectionValue and gives up at the first
 * that fails, then passes the layout to validateLayout and measures the whole. Beside it stand the
 * record of the applied appearance and the per-user paths, where an unknown data folder comes out
 * as an empty string.
 */
#include "app/look/appearance_document.h"

#include <limits>

#include "app/core/data_folders.h"
#include "common/base/json_writer.h"
#include "platform/base/win_path.h"

namespace torva::nexory::appearance {
namespace {

// Accepts a 64-bit value that fits in an int, so a version 1 stored in 64 bits still counts as 1.
bool isInt32(const juce::var& value) {
    if (value.isInt()) return true;
    if (!value.isInt64()) return false;
    const auto number = static_cast<juce::int64>(value);
    return number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
}

// The section's copy of one value, or void when it fails the section's rule.
juce::var sectionValue(const char* section, const juce::var& value) {
    const juce::String name(section);
    if (name == "colors")
        return value.isString() && isColourValue(value.toString()) ? juce::var(value.toString()) : juce::var();
    // Numbers become doubles whatever type they came in, so 8 and 8.0 end up as the same value in
    // the cleaned document.
    if (name == "metrics") return isNumberValue(value) ? juce::var(static_cast<double>(value)) : juce::var();
    if (name == "options") {
        // Only the form is checked here. Whether the option exists and knows the value is settled
        // in applyOptions, which falls back to the default.
        if (value.isBool()) return value;
        return value.isString() && isIdentifier(value.toString()) ? juce::var(value.toString()) : juce::var();
    }
    if (!value.isString()) return {};
    const juce::String text = value.toString();
    return text.isNotEmpty() && isTextValue(text, maxTextLength) ? juce::var(text) : juce::var();
}

}  // namespace

juce::var validate(const juce::var& document) {
    if (document.getDynamicObject() == nullptr) return {};
    const juce::var version = document.getProperty("appearanceVersion", {});
    if (!isInt32(version) || static_cast<int>(version) != 1) return {};

    auto* out = new juce::DynamicObject();
    // Takes ownership of out at once, so each early return below frees the half-built document.
    const juce::var result(out);
    out->setProperty("appearanceVersion", 1);
    const juce::var revision = document.getProperty("revision", {});
    // A missing, negative or non-integer revision becomes 0 and does not refuse the document.
    out->setProperty("revision", isInt32(revision) && static_cast<int>(revision) >= 0 ? static_cast<int>(revision) : 0);

    for (const char* section : {"colors", "metrics", "options", "texts", "textsEn"}) {
        auto* cleaned = new juce::DynamicObject();
        // Attached before it is filled: out then owns the object, and a section that was not given
        // stays as an empty object.
        out->setProperty(section, juce::var(cleaned));
        const juce::var given = document.getProperty(section, {});
        if (given.isVoid() || given.isUndefined()) continue;
        auto* object = given.getDynamicObject();
        if (object == nullptr || object->getProperties().size() > maxSectionKeys) return {};
        for (const auto& member : object->getProperties()) {
            if (!isIdentifier(member.name.toString())) return {};
            const juce::var value = sectionValue(section, member.value);
            if (value.isVoid()) return {};
            cleaned->setProperty(member.name, value);
        }
    }

    juce::var layout(new juce::DynamicObject());
    const juce::var given = document.getProperty("layout", {});
    if (!given.isVoid() && !given.isUndefined() &&
        (given.getDynamicObject() == nullptr || !validateLayout(given, layout, layoutDepth)))
        return {};
    out->setProperty("layout", layout);

    // The limit applies to the cleaned document, so spacing and unknown top-level keys in the
    // input do not count.
    if (compactText(result).size() > maxDocumentBytes) return {};
    return result;
}

// "panel:Carte sobre|accent:Mise en avant" gives panel and accent.
juce::StringArray choiceList(const juce::String& choices) {
    juce::StringArray values;
    for (const auto& piece : juce::StringArray::fromTokens(choices, "|", ""))
        values.add(piece.upToFirstOccurrenceOf(":", false, false));
    return values;
}

std::string compactText(const juce::var& document) { return compactJson(document, JsonLayout::oneLine); }

AppearanceRecord& current() {
    // One record for the whole process, created on first use and handed out by reference so that
    // apply can write to it.
    static AppearanceRecord record;
    return record;
}

std::string appearanceFile() {
    const std::string folder = userDataFolder();
    return folder.empty() ? std::string() : platform::joinPath(folder, "appearance.json");
}

std::string settingsFolder() {
    const std::string file = appearanceFile();
    return file.empty() ? std::string() : platform::parentPath(file);
}

}  // namespace torva::nexory::appearance

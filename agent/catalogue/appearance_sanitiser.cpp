/*
 * Rebuilds an appearance object from the members it knows, checking each value on the way. Unknown
 * top-level members are left out, but a bad entry in a section refuses the whole appearance, and
 * the caller then gets a void value. The result has all five sections and a layout, empty where
 * the source had none.
 */
#include "agent/catalogue/internal/appearance_sanitiser.h"

#include "common/base/json_writer.h"

namespace torva::nexory {
namespace {

constexpr int maxSectionMembers = 800;
constexpr int maxTextCharacters = 2000;
constexpr std::size_t maxAppearanceBytes = 65536;

bool isColour(const juce::var& value) { return value.isString() && appearance::isColourValue(value.toString()); }

// The section's value of one member, or void when it fails the section's rule.
juce::var sectionValue(const juce::String& section, const juce::var& value) {
    if (section == "colors") return isColour(value) ? juce::var(value.toString().toLowerCase()) : juce::var();
    if (section == "metrics")
        return appearance::isNumberValue(value) ? juce::var(static_cast<double>(value)) : juce::var();
    if (section == "options") {
        // A false option is still a bool and not void, so it is not mistaken for a failed check.
        if (value.isBool()) return value;
        return value.isString() && appearance::isIdentifier(value.toString()) ? value : juce::var();
    }
    // texts and textsEn
    if (!value.isString()) return {};
    const juce::String text = value.toString();
    return text.isNotEmpty() && appearance::isTextValue(text, maxTextCharacters) ? value : juce::var();
}

}  // namespace

juce::var parseAppearance(const juce::var& source) {
    if (!source.isObject()) return {};
    const juce::var version = source.getProperty("appearanceVersion", {});
    // The version must be an integer 1; the text "1" or the number 1.0 is refused.
    if (!version.isInt() || static_cast<int>(version) != 1) return {};

    auto* out = new juce::DynamicObject();
    // This var owns the object, so the early returns below release it and `out` stays usable until
    // then.
    const juce::var result(out);
    out->setProperty("appearanceVersion", 1);
    const juce::var revision = source.getProperty("revision", {});
    // A missing, negative or non-integer revision falls back to 0 instead of refusing the
    // appearance.
    out->setProperty("revision", revision.isInt() && static_cast<int>(revision) >= 0 ? static_cast<int>(revision) : 0);

    for (const char* section : {"colors", "metrics", "options", "texts", "textsEn"}) {
        auto* cleaned = new juce::DynamicObject();
        // Added before the source is looked at, so a missing section still appears as an empty
        // object.
        out->setProperty(section, juce::var(cleaned));
        const juce::var member = source.getProperty(section, {});
        if (member.isVoid()) continue;
        auto* object = member.getDynamicObject();
        if (object == nullptr || object->getProperties().size() > maxSectionMembers) return {};
        for (const auto& entry : object->getProperties()) {
            if (!appearance::isIdentifier(entry.name.toString())) return {};
            const juce::var value = sectionValue(section, entry.value);
            if (value.isVoid()) return {};
            cleaned->setProperty(entry.name, value);
        }
    }

    const juce::var layout = source.getProperty("layout", {});
    juce::var copy(new juce::DynamicObject());
    // An absent layout skips validation and leaves `copy` as an empty object.
    if (!layout.isVoid() && (layout.getDynamicObject() == nullptr || !appearance::validateLayout(layout, copy, 9))) return {};
    out->setProperty("layout", copy);

    // The limit applies to the cleaned result in compact form, so members left out above do not
    // count.
    if (compactJson(result, JsonLayout::oneLine).size() > maxAppearanceBytes) return {};
    return result;
}

}  // namespace torva::nexory

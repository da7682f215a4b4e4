#include "agent/catalogue/internal/appearance_sanitiser.h"

#include <cmath>

#include "common/catalogue/catalogue_text.h"
#include "common/base/json_writer.h"

namespace torva::nexory {
namespace {

constexpr int maxSectionMembers = 800;
constexpr int maxContainerItems = 32;
constexpr int maxTextCharacters = 2000;
constexpr std::size_t maxAppearanceBytes = 65536;

bool isColour(const juce::var& value) {
    if (!value.isString()) return false;
    const juce::String text = value.toString();
    return (text.length() == 7 || text.length() == 9) && text[0] == '#' &&
           onlyCharactersOf(text.substring(1), "0123456789abcdefABCDEF");
}

// The section's value of one member, or void when it fails the section's rule.
juce::var sectionValue(const juce::String& section, const juce::var& value) {
    if (section == "colors") return isColour(value) ? juce::var(value.toString().toLowerCase()) : juce::var();
    if (section == "metrics")
        return appearance::isNumberValue(value) ? juce::var(static_cast<double>(value)) : juce::var();
    if (section == "options") {
        if (value.isBool()) return value;
        return value.isString() && appearance::isIdentifier(value.toString()) ? value : juce::var();
    }
    // texts and textsEn
    if (!value.isString()) return {};
    const juce::String text = value.toString();
    return text.isNotEmpty() && appearance::isTextValue(text, maxTextCharacters) ? value : juce::var();
}

}  // namespace

namespace appearance {

bool isIdentifier(const juce::String& text) {
    if (text.isEmpty() || text.length() > 64) return false;
    const juce::juce_wchar first = text[0];
    return ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) &&
           onlyCharactersOf(text, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-");
}

bool isNumberValue(const juce::var& value) {
    if (!(value.isInt() || value.isInt64() || value.isDouble())) return false;
    const double number = static_cast<double>(value);
    return std::isfinite(number) && std::fabs(number) <= 100000.0;
}

bool isTextValue(const juce::String& text, int maxCharacters) {
    if (text.length() > maxCharacters) return false;
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c == 0x7F || (c < 0x20 && c != '\n')) return false;
    }
    return true;
}

}  // namespace appearance

bool copyAppearanceValue(const juce::var& source, juce::var& target, int depth) {
    if (source.isBool()) {
        target = source;
        return true;
    }
    if (source.isInt() || source.isInt64() || source.isDouble()) {
        if (!appearance::isNumberValue(source)) return false;
        target = source.isDouble() ? juce::var(static_cast<double>(source)) : juce::var(static_cast<int>(source));
        return true;
    }
    if (source.isString()) {
        if (!appearance::isTextValue(source.toString(), maxTextCharacters)) return false;
        target = source.toString();
        return true;
    }
    if (depth <= 0) return false;
    if (source.isArray()) {
        if (source.size() > maxContainerItems) return false;
        juce::Array<juce::var> items;
        for (const auto& item : *source.getArray()) {
            juce::var copy;
            if (!copyAppearanceValue(item, copy, depth - 1)) return false;
            items.add(copy);
        }
        target = items;
        return true;
    }
    if (auto* object = source.getDynamicObject()) {
        if (object->getProperties().size() > maxContainerItems) return false;
        auto* out = new juce::DynamicObject();
        const juce::var keep(out);
        for (const auto& member : object->getProperties()) {
            juce::var copy;
            if (!appearance::isIdentifier(member.name.toString()) || !copyAppearanceValue(member.value, copy, depth - 1))
                return false;
            out->setProperty(member.name, copy);
        }
        target = keep;
        return true;
    }
    return false;
}

juce::var parseAppearance(const juce::var& source) {
    if (!source.isObject()) return {};
    const juce::var version = source.getProperty("appearanceVersion", {});
    if (!version.isInt() || static_cast<int>(version) != 1) return {};

    auto* out = new juce::DynamicObject();
    const juce::var result(out);
    out->setProperty("appearanceVersion", 1);
    const juce::var revision = source.getProperty("revision", {});
    out->setProperty("revision", revision.isInt() && static_cast<int>(revision) >= 0 ? static_cast<int>(revision) : 0);

    for (const char* section : {"colors", "metrics", "options", "texts", "textsEn"}) {
        auto* cleaned = new juce::DynamicObject();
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
    if (!layout.isVoid() && (layout.getDynamicObject() == nullptr || !copyAppearanceValue(layout, copy, 9))) return {};
    out->setProperty("layout", copy);

    if (compactJson(result, JsonLayout::oneLine).size() > maxAppearanceBytes) return {};
    return result;
}

}  // namespace torva::nexory

/*
 * Checks single values and whole layout trees, answering a refusal with a plain false and no
 * reason. The scalar tests keep no state; validateLayout applies three of them while it recurses
 * through arrays and objects, building a new tree as it goes. A colour inside a layout gets no
 * colour check and passes as ordinary text.
 */
#include "common/appearance/appearance_values.h"

#include <cmath>
#include <cstring>

namespace torva::nexory::appearance {
namespace {

constexpr int maxContainerItems = 32;
constexpr int maxLayoutText = 2000;

bool onlyOf(const juce::String& text, const char* allowed) {
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        // The range test must come first: strchr also matches the terminating NUL, so a zero would
        // count as allowed.
        if (c <= 0 || c > 0x7F || std::strchr(allowed, static_cast<int>(c)) == nullptr) return false;
    }
    return true;
}

}  // namespace

bool isIdentifier(const juce::String& text) {
    if (text.isEmpty() || text.length() > 64) return false;
    const juce::juce_wchar first = text[0];
    return ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) &&
           onlyOf(text, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-");
}

bool isNumberValue(const juce::var& value) {
    // The type is tested before the conversion, since juce::var would also turn a text such as
    // "12" or a bool into a number.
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

bool isColourValue(const juce::String& text) {
    return (text.length() == 7 || text.length() == 9) && text[0] == '#' &&
           onlyOf(text.substring(1), "0123456789abcdefABCDEF");
}

bool validateLayout(const juce::var& value, juce::var& output, int depth) {
    if (value.isBool()) {
        output = value;
        return true;
    }
    if (value.isInt() || value.isInt64() || value.isDouble()) {
        if (!isNumberValue(value)) return false;
        // The cast to int loses nothing, as isNumberValue has already bounded the value to 100000;
        // an int64 of 5 comes out as an int.
        output = value.isDouble() ? juce::var(static_cast<double>(value)) : juce::var(static_cast<int>(value));
        return true;
    }
    if (value.isString()) {
        if (!isTextValue(value.toString(), maxLayoutText)) return false;
        output = value.toString();
        return true;
    }
    // Scalars have returned by now, so only containers need budget: depth 1 accepts [1] but
    // refuses [[1]].
    if (depth <= 0) return false;
    if (const auto* items = value.getArray()) {
        if (items->size() > maxContainerItems) return false;
        juce::Array<juce::var> copy;
        for (const auto& item : *items) {
            juce::var clean;
            if (!validateLayout(item, clean, depth - 1)) return false;
            copy.add(clean);
        }
        output = copy;
        return true;
    }
    if (auto* object = value.getDynamicObject()) {
        if (object->getProperties().size() > maxContainerItems) return false;
        auto* copy = new juce::DynamicObject();
        // Holds a reference from the start, so that the early return in the loop frees the
        // half-built object.
        const juce::var keep(copy);
        for (const auto& member : object->getProperties()) {
            juce::var clean;
            if (!isIdentifier(member.name.toString()) || !validateLayout(member.value, clean, depth - 1)) return false;
            copy->setProperty(member.name, clean);
        }
        // Assigned only once every member has passed; a refusal leaves the caller's output
        // untouched.
        output = keep;
        return true;
    }
    return false;
}

}  // namespace torva::nexory::appearance

/*
 * Builds the values of the report tree and turns the finished tree into JSON. Text enters through
 * textValue, which the list and "unreadable" builders call too, so the check for valid UTF-8 sits
 * in one place.
 */
#include "app/diagnostic/base/report_values.h"

#include "app/diagnostic/base/text_helpers.h"
#include "common/base/json_writer.h"

namespace torva::nexory::diagnostic {

juce::var textValue(std::string_view bytes) {
    // The length is passed along because a string_view need not end in NUL. Valid text skips
    // cleanText and so keeps its CR and control characters.
    if (isValidUtf8(bytes)) return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
    const std::string clean = cleanText(bytes);
    return juce::String::fromUTF8(clean.data(), static_cast<int>(clean.size()));
}

juce::var linesValue(const std::vector<std::string>& lines) {
    juce::Array<juce::var> array;
    array.ensureStorageAllocated(static_cast<int>(lines.size()));
    // Each line is checked on its own, so one invalid line does not change how the others are
    // read.
    for (const auto& line : lines) array.add(textValue(line));
    return array;
}

juce::var unreadableValue(std::string_view why) {
    auto value = newObject();
    setField(value, "unreadable", textValue(why));
    return value;
}

juce::var emptyList() { return juce::Array<juce::var>(); }

// The var holds a counted reference: copies share the object, and a field set through one shows in
// all.
juce::var newObject() { return new juce::DynamicObject(); }

void setField(juce::var& object, const char* key, const juce::var& value) {
    if (auto* dynamic = object.getDynamicObject()) dynamic->setProperty(key, value);
}

void append(juce::var& array, const juce::var& item) { array.append(item); }

std::string textOf(const juce::var& value) { return value.toString().toStdString(); }

juce::String toJson(const juce::var& value) {
    const std::string json = compactJson(value, JsonLayout::oneLine);
    return juce::String::fromUTF8(json.data(), static_cast<int>(json.size()));
}

namespace platform {

juce::String createdAt() { return createdAt(juce::Time::getCurrentTime()); }

juce::String createdAt(juce::Time at) { return at.formatted("%Y-%m-%d %H:%M:%S ") + at.getUTCOffsetString(true); }

}  // namespace platform

}  // namespace torva::nexory::diagnostic

/*
 * Reads a numbered text from the wording and language in force at the call, then fills its
 * placeholders by plain replacement.
 */
#include "app/look/text_lookup.h"

#include "app/look/wording.h"

namespace torva::nexory::ui {

juce::String text(Text number) {
    // Holding the pointer keeps the list alive while it is read, even if the current wording
    // changes meanwhile.
    const auto wording = appearance::currentWording();
    const auto& list = wording->texts[static_cast<std::size_t>(appearance::languageIndex(appearance::currentLanguage.load()))];
    return list[static_cast<std::size_t>(number)];
}

juce::String textWith(Text number, std::initializer_list<std::pair<const char*, juce::String>> values) {
    juce::String result = text(number);
    for (const auto& [name, value] : values) result = result.replace("{" + juce::String(name) + "}", value);
    return result;
}

juce::String textWithName(Text number, const juce::String& name) { return textWith(number, {{"name", name}}); }

}  // namespace torva::nexory::ui

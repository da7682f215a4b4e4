/*
 * Holds the text checks that the catalogue parsers build on. cleanText trims, then tests length
 * and control characters, and jsonCleanText applies it to a member; jsonText checks the length
 * alone and leaves the text untrimmed. A text that fails comes back empty, so callers cannot tell
 * a refused value from a missing one.
 */
#include "common/catalogue/catalogue_text.h"

#include <cstdint>
#include <cstring>
#include <cwctype>

namespace torva::nexory {

namespace {

// The C library's iswspace on the low 16 bits of the code point, as the
// program's wide characters on Windows see it.
bool isTrimmedSpace(juce::juce_wchar c) {
    // The mask makes U+10020 count as a space, because its low 16 bits are 0x0020.
    return std::iswspace(static_cast<std::wint_t>(static_cast<std::uint32_t>(c) & 0xFFFFu)) != 0;
}

}  // namespace

juce::String trimText(const juce::String& text) {
    auto start = text.getCharPointer();
    while (!start.isEmpty() && isTrimmedSpace(*start)) ++start;
    auto end = start.findTerminatingNull();
    // Walks back no further than start; for a text of spaces alone both already meet at the
    // terminator and the result is empty.
    while (end > start) {
        auto previous = end;
        --previous;
        if (!isTrimmedSpace(*previous)) break;
        end = previous;
    }
    return juce::String(start, end);
}

bool hasControlCharacter(const juce::String& text, bool allowTabLineFeedReturn) {
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c == 0x7F) return true;
        if (c < 0x20 && !(allowTabLineFeedReturn && (c == '\t' || c == '\n' || c == '\r'))) return true;
    }
    return false;
}

bool onlyCharactersOf(const juce::String& text, const char* allowed) {
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        // strchr also finds the set's own terminator, so a zero must be refused before it is
        // asked. An empty text passes this function; callers that need content test for that
        // themselves.
        if (c == 0 || c > 0x7F || std::strchr(allowed, static_cast<int>(c)) == nullptr) return false;
    }
    return true;
}

juce::String jsonText(const juce::var& object, const char* key, int maxCharacters) {
    const juce::var& value = object.getProperty(juce::Identifier(key), {});
    if (!value.isString()) return {};
    const juce::String text = value.toString();
    return text.length() <= maxCharacters ? text : juce::String();
}

juce::String cleanText(const juce::var& value, int maxCharacters, bool allowTabLineFeedReturn) {
    if (!value.isString()) return {};
    // Trimming comes first, so surrounding spaces do not count towards the limit.
    const juce::String text = trimText(value.toString());
    if (text.length() > maxCharacters || hasControlCharacter(text, allowTabLineFeedReturn)) return {};
    return text;
}

juce::String jsonCleanText(const juce::var& object, const char* key, int maxCharacters, bool allowTabLineFeedReturn) {
    return cleanText(object.getProperty(juce::Identifier(key), {}), maxCharacters, allowTabLineFeedReturn);
}

bool isTrue(const juce::var& object, const char* key) {
    const juce::var& value = object.getProperty(juce::Identifier(key), {});
    // The number 1 and the text "true" do not count as true.
    return value.isBool() && static_cast<bool>(value);
}

namespace catalogue {

bool isValidId(const juce::String& text) {
    if (text.isEmpty() || text.length() > 96) return false;
    const juce::juce_wchar first = text[0];
    const bool letterOrDigit = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || (first >= '0' && first <= '9');
    return letterOrDigit && onlyCharactersOf(text, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-");
}

}  // namespace catalogue
}  // namespace torva::nexory

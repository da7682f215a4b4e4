/*
 * Filters text one code point at a time into a UTF-32 buffer and turns the result back into a JUCE
 * string. The two inbox functions share isHiddenMark and stop at a limit, while cleanMessage
 * applies its own ranges and cuts at the end, so a change to isHiddenMark does not reach outgoing
 * messages.
 */
#include "app/support/text_cleaning.h"

#include <string>

using juce::juce_wchar;

namespace torva::nexory {
namespace {

// Invisible or direction-changing marks that no shown text keeps.
bool isHiddenMark(juce_wchar c) {
    // U+200D, the joiner inside combined emoji, is not listed, so those emoji stay whole.
    return (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x61C || c == 0x200B || c == 0x200C || c == 0x200E ||
           c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
}

juce::String fromCodePoints(const std::u32string& points) {
    return juce::String(juce::CharPointer_UTF32(reinterpret_cast<const juce::CharPointer_UTF32::CharType*>(points.c_str())));
}

}  // namespace

namespace inbox {

juce::String cleanMember(const juce::var& member, int limit, bool lineFeeds) {
    if (!member.isString() || limit <= 0) return {};
    const juce::String text = member.toString();
    std::u32string kept;
    // The limit counts kept characters, not those read, so dropped marks use up none of it. The
    // result is not trimmed here, unlike in excerptOf.
    for (auto p = text.getCharPointer(); !p.isEmpty() && static_cast<int>(kept.size()) < limit;) {
        const juce_wchar c = p.getAndAdvance();
        if (c == '\t' || (c == '\n' && !lineFeeds)) {
            kept.push_back(U' ');
        } else if (c == '\n') {
            kept.push_back(U'\n');
        } else if (c < 0x20 || isHiddenMark(c)) {
            continue;
        } else {
            kept.push_back(static_cast<char32_t>(c));
        }
    }
    return fromCodePoints(kept);
}

juce::String excerptOf(const juce::String& text, int limit) {
    std::u32string kept;
    for (auto p = text.getCharPointer(); !p.isEmpty() && static_cast<int>(kept.size()) < limit;) {
        const juce_wchar c = p.getAndAdvance();
        if (c == '\t' || c == '\n')
            kept.push_back(U' ');
        else if (c >= 0x20 && !isHiddenMark(c))
            kept.push_back(static_cast<char32_t>(c));
    }
    // Trimming comes after the limit, so leading spaces count towards it and the excerpt can end
    // up shorter than the limit.
    return fromCodePoints(kept).trim();
}

}  // namespace inbox

namespace supportsend {

juce::String cleanMessage(const juce::String& text) {
    std::u32string kept;
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        juce_wchar c = p.getAndAdvance();
        if (c == '\r') {
            // A carriage return and line feed pair yields one line feed, and a lone carriage
            // return becomes one: "a\r\nb\rc" comes out as three lines.
            if (*p == '\n') continue;  // the line feed that follows ends the line
            c = '\n';
        }
        // No surrogate halves nor values past U+10FFFF: they have no UTF-8 form.
        const bool keep = c == '\t' || c == '\n' || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0x2029) ||
                          (c >= 0x202F && !(c >= 0x2066 && c <= 0x2069) && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF);
        if (keep) kept.push_back(static_cast<char32_t>(c));
    }
    juce::String cleaned = fromCodePoints(kept).trim();
    // The cut can leave white space at the new end, hence the second trim.
    if (cleaned.length() > 6000) cleaned = cleaned.substring(0, 6000).trim();
    return cleaned;
}

}  // namespace supportsend
}  // namespace torva::nexory

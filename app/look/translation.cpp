/*
 * Turns a finished message, in French or English, into the wording and language in force. A
 * message is first looked up whole, then matched against the built-in texts with placeholders, and
 * finally split between sentences whose halves go through the same steps. Translator does this for
 * one message and remembers each range it has tried; Wording::translate creates it, and the free
 * translate() adds trimming and the fallback to the original. matchPattern offers the placeholder
 * matching alone.
 */
#include "app/look/translation.h"

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/look/text_table.h"
#include "app/look/wording.h"

namespace torva::nexory::appearance {
namespace {

using Text32 = std::u32string;

// Counted from the depth the caller passes: starting at 0, ranges at depths 0 to 3 may split, and
// those at 4 get only the exact and pattern lookups.
constexpr int maxDepth = 4;
constexpr std::size_t maxValueLength = 120;

// One element per code point, so positions and lengths below count characters, not bytes.
Text32 toText32(const juce::String& text) {
    Text32 out;
    for (auto p = text.getCharPointer(); !p.isEmpty();) out.push_back(static_cast<char32_t>(p.getAndAdvance()));
    return out;
}

juce::String toString(const char32_t* begin, const char32_t* end) {
    if (begin == end) return {};
    // The JUCE pointer reads up to a terminating zero, which a range in the middle of a text
    // lacks; the copy supplies it.
    Text32 copy(begin, end);
    return juce::String(juce::CharPointer_UTF32(reinterpret_cast<const juce::CharPointer_UTF32::CharType*>(copy.c_str())));
}

juce::String toString(const Text32& text) { return toString(text.data(), text.data() + text.size()); }

bool isSpace(char32_t c) { return juce::CharacterFunctions::isWhitespace(static_cast<juce::juce_wchar>(c)); }

// A pattern text cut into literal pieces and placeholder names (one piece
// more than names).
struct Pattern {
    std::vector<Text32> pieces;
    juce::StringArray names;
    bool usable = false;  // a placeholder, and at least 4 characters of literal text
};

// "Version {v} of {name}." becomes the pieces "Version ", " of " and "." with the names v and
// name. An opening brace that is never closed stays in the last piece as literal text.
Pattern cutPattern(const juce::String& text) {
    Pattern pattern;
    Text32 rest = toText32(text);
    for (;;) {
        const auto open = rest.find(U'{');
        const auto close = open == Text32::npos ? Text32::npos : rest.find(U'}', open + 1);
        if (close == Text32::npos) break;
        pattern.pieces.push_back(rest.substr(0, open));
        pattern.names.add(toString(rest.substr(open + 1, close - open - 1)));
        rest = rest.substr(close + 1);
    }
    pattern.pieces.push_back(rest);
    Text32 literal;
    for (const auto& piece : pattern.pieces) literal += piece;
    // A text such as "{n} %" has one literal character left after trimming and is refused; with so
    // little fixed text it would match unrelated messages.
    pattern.usable = !pattern.names.isEmpty() && toString(literal).trim().length() >= 4;
    return pattern;
}

// A value may not run across a line or a sentence end. Without this, one placeholder could swallow
// the following sentences, which the split should translate separately.
bool valueAllowed(const Text32& value) {
    return value.size() <= maxValueLength && value.find(U"\n") == Text32::npos && value.find(U". ") == Text32::npos;
}

// The first and last pieces are anchored to the message's ends, and those between are taken at
// their first occurrence. With the pieces above, "Version 2 of Demo." has lastStart 17; " of " is
// found at 9, giving "2", and b moves to 13, giving "Demo". After a false result, values may hold
// a partial list.
bool match(const Text32& message, const Pattern& pattern, juce::StringArray& values) {
    values.clear();
    if (!pattern.usable) return false;
    const Text32& first = pattern.pieces.front();
    const Text32& last = pattern.pieces.back();
    const std::size_t length = message.size();
    if (length < first.size() || length < last.size()) return false;
    if (message.compare(0, first.size(), first) != 0) return false;
    if (message.compare(length - last.size(), last.size(), last) != 0) return false;
    const std::size_t lastStart = length - last.size();

    std::size_t b = first.size();
    for (int i = 1; i + 1 < static_cast<int>(pattern.pieces.size()); ++i) {
        const Text32& piece = pattern.pieces[static_cast<std::size_t>(i)];
        // An empty piece is never found, so two placeholders side by side never match.
        const std::size_t at = piece.empty() ? Text32::npos : message.find(piece, b + 1);
        if (at == Text32::npos || at > lastStart) return false;
        const Text32 value = message.substr(b, at - b);
        if (!valueAllowed(value)) return false;
        values.add(toString(value));
        b = at + piece.size();
    }
    if (b >= lastStart) return false;
    const Text32 value = message.substr(b, lastStart - b);
    if (!valueAllowed(value)) return false;
    values.add(toString(value));
    return true;
}

struct RowPattern {
    int row;
    Pattern pattern;
};

// The built-in French and English texts that hold "{", in row order.
const std::vector<RowPattern>& tablePatterns() {
    // Built on first use and then shared by all messages. Both languages lead to the same row, so
    // a French message can come out in English.
    static const std::vector<RowPattern> patterns = [] {
        std::vector<RowPattern> made;
        int row = 0;
        for (const auto& entry : textTable()) {
            for (const char* text : {entry.french, entry.english}) {
                const juce::String pattern = juce::String::fromUTF8(text);
                if (pattern.containsChar('{')) made.push_back({row, cutPattern(pattern)});
            }
            ++row;
        }
        return made;
    }();
    return patterns;
}

// One message's translation. Parts are ranges of the message, and each
// range's answer at each depth is worked out once: without that, a long
// message that nothing translates makes the sentence split try every part
// of every part, which takes minutes.
class Translator {
public:
    // Keeps a reference to the wording, which must outlive this object. The language is read once,
    // so all parts come out in the same one even if the setting changes midway.
    Translator(const Wording& wording, const juce::String& message)
        : wording_(wording), language_(languageIndex(currentLanguage.load())), text_(toText32(message)) {
        static const Text32 endings = U".\u2026):!?";
        // A place is the space after an ending character: in "Saved. Restart now." it is position
        // 6.
        for (std::size_t p = 1; p + 1 < text_.size(); ++p)
            if (text_[p] == U' ' && endings.find(text_[p - 1]) != Text32::npos) places_.push_back(p);
        // Too many places switch off splitting alone; the whole message still gets the exact and
        // pattern lookups.
        splitting_ = static_cast<int>(places_.size()) <= maxSplitPlaces;
    }

    std::optional<juce::String> range(std::size_t begin, std::size_t end, int depth) {
        // Depth belongs to the key because a range reached deeper has fewer splits left and may
        // fail where a shallower one succeeds. Failures are stored as well.
        const auto key = std::make_tuple(begin, end, depth);
        if (const auto known = memo_.find(key); known != memo_.end()) return known->second;
        auto answer = solve(begin, end, depth);
        memo_.emplace(key, answer);
        return answer;
    }

    std::size_t size() const { return text_.size(); }

private:
    std::optional<juce::String> solve(std::size_t begin, std::size_t end, int depth) {
        const Text32 part = text_.substr(begin, end - begin);
        const juce::String message = toString(part);
        if (const auto exact = wording_.textIndex.find(message); exact != wording_.textIndex.end())
            return textOf(exact->second);

        juce::StringArray values;
        // The first matching row wins, so table order decides between patterns that overlap.
        for (const auto& candidate : tablePatterns()) {
            if (!match(part, candidate.pattern, values)) continue;
            juce::String result = textOf(candidate.row);
            for (int i = 0; i < candidate.pattern.names.size(); ++i)
                result = result.replace("{" + candidate.pattern.names[i] + "}", values[i]);
            return result;
        }

        if (!splitting_ || depth >= maxDepth || end - begin <= 2) return std::nullopt;
        for (const std::size_t p : places_) {
            // Leaves at least one character on each side of the space.
            if (p < begin + 1 || p + 2 > end) continue;
            const auto [leftBegin, leftEnd] = trimmed(begin, p);
            const auto left = range(leftBegin, leftEnd, depth + 1);
            // Both halves must translate; a half-translated message is never returned.
            if (!left) continue;
            const auto [rightBegin, rightEnd] = trimmed(p + 1, end);
            const auto right = range(rightBegin, rightEnd, depth + 1);
            if (right) return *left + " " + *right;
        }
        return std::nullopt;
    }

    std::pair<std::size_t, std::size_t> trimmed(std::size_t begin, std::size_t end) const {
        while (begin < end && isSpace(text_[begin])) ++begin;
        while (end > begin && isSpace(text_[end - 1])) --end;
        return {begin, end};
    }

    juce::String textOf(int row) const {
        const auto& list = wording_.texts[static_cast<std::size_t>(language_)];
        // A row outside the list gives an empty string instead of a read past its end.
        return row >= 0 && row < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(row)] : juce::String();
    }

    const Wording& wording_;
    const int language_;
    const Text32 text_;
    std::vector<std::size_t> places_;
    bool splitting_ = true;
    std::map<std::tuple<std::size_t, std::size_t, int>, std::optional<juce::String>> memo_;
};

}  // namespace

std::optional<juce::String> Wording::translate(const juce::String& message, int depth) const {
    // A new Translator per call, since the remembered ranges are positions in this one message.
    Translator translator(*this, message);
    return translator.range(0, translator.size(), depth);
}

bool matchPattern(const juce::String& message, const juce::String& pattern, juce::StringArray& names,
                  juce::StringArray& values) {
    const Pattern cut = cutPattern(pattern);
    names.clear();
    if (!match(toText32(message), cut, values)) return false;
    names = cut.names;
    return true;
}

juce::String translate(const juce::String& message) {
    // Held until the end, because the Translator only refers to the wording.
    const std::shared_ptr<const Wording> wording = currentWording();
    juce::String text = message.trim();
    if (text.isEmpty()) return message;
    // Older components still name the folder settings by their former place.
    text = text.replace(juce::String::fromUTF8("Mon compte, Préférences."),
                        juce::String::fromUTF8("Mon compte \u2192 Installation."))
               .replace("My account, Preferences.", juce::String::fromUTF8("My account \u2192 Installation."));
    if (auto translated = wording->translate(text, 0)) return *translated;
    // The caller's message as it came, without the trimming or the replaced folder names.
    return message;
}

}  // namespace torva::nexory::appearance

/*
 * Turns one appearance document into the live colours, metrics, options, texts and layout. apply
 * runs the sections one after another, and each writes a value for every row of its table, from
 * the document or from the row's default, so nothing of the previous appearance survives. Colours
 * go through three passes whose order matters: given values, then derived ones, then the contrast
 * repair. The record behind current() is updated last, once everything is installed.
 */
#include "app/look/appearance_apply.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "app/look/appearance_document.h"
#include "app/look/colour_rules.h"
#include "app/look/page_layout.h"
#include "app/look/text_table.h"
#include "app/look/tokens.h"
#include "app/look/wording.h"

namespace torva::nexory::appearance {
namespace {

// Expects text that isColourValue has accepted. Seven characters are read as RRGGBB with full
// alpha; any other length is read as RRGGBBAA and the alpha byte moves to the front, so #11223380
// becomes 0x80112233.
juce::Colour colourOf(const juce::String& text) {
    const auto digits = static_cast<juce::uint32>(text.substring(1).getHexValue64());
    return juce::Colour(text.length() == 7 ? (0xFF000000u | digits) : ((digits >> 8) | (digits << 24)));
}

// Returns a reference into colours(), so assigning to the result changes the live token.
juce::Colour& tokenNamed(const juce::String& name) {
    for (const auto& row : colourTokens())
        if (name == row.name) return colours().*row.value;
    return colours().transparent;  // the tables only name tokens; never reached
}

void applyColours(const juce::var& given) {
    // Names whose colour comes from the document, directly or by derivation. Tokens left on their
    // default are not in it.
    std::set<juce::String> set;
    for (const auto& row : colourTokens()) {
        const juce::var value = given.getProperty(row.name, {});
        if (value.isString() && isColourValue(value.toString())) {
            colours().*row.value = colourOf(value.toString());
            set.insert(row.name);
        } else {
            colours().*row.value = juce::Colour(row.defaultArgb);
        }
    }

    for (const auto& row : derivedColours()) {
        // A colour given in the document wins over a derived one, and a base left on its default
        // leaves the derived token on its own default too.
        if (set.count(row.derived) != 0 || set.count(row.base) == 0) continue;
        tokenNamed(row.derived) = deriveColour(row, tokenNamed(row.base), colours().text);
        // A derived colour can be the base of a later row, so the order of derivedColours()
        // matters.
        set.insert(row.derived);
    }

    // Contrast is measured with alpha forced to 255, on the token and on its backgrounds alike.
    const auto opaque = [](juce::Colour c) { return c.withAlpha(static_cast<juce::uint8>(255)); };
    for (const auto& rule : contrastRules()) {
        juce::Colour& token = tokenNamed(rule.token);
        double worst = 100, worstBlack = 100, worstWhite = 100;
        for (const auto& background : juce::StringArray::fromTokens(rule.backgrounds, ",", "")) {
            const juce::Colour b = opaque(tokenNamed(background));
            worst = std::min(worst, contrastRatio(opaque(token), b));
            worstBlack = std::min(worstBlack, contrastRatio(juce::Colours::black, b));
            worstWhite = std::min(worstWhite, contrastRatio(juce::Colours::white, b));
        }
        // One failing background is enough to replace the token. Black or white is chosen by its
        // own worst case over the same backgrounds, so 4.0 for black against 5.2 for white gives
        // white, and a tie gives white too. A later rule that lists this token as a background
        // already sees the new colour.
        if (worst < rule.minimum) token = worstBlack > worstWhite ? juce::Colours::black : juce::Colours::white;
    }
}

void applyMetrics(const juce::var& given) {
    for (const auto& row : metricTokens()) {
        const juce::var value = given.getProperty(row.name, {});
        double number = row.defaultValue;
        if (value.isInt() || value.isInt64() || value.isDouble()) {
            const double v = static_cast<double>(value);
            // Numbers beyond 100000 either way fall back to the default, while smaller ones are
            // pulled into the row's range. In a row from 0 to 40, 500 becomes 40 but 200000 gives
            // the default.
            if (std::isfinite(v) && std::fabs(v) <= 100000.0) number = std::clamp(v, row.minimum, row.maximum);
        }
        // The row points to either an int or a float member, and only the int ones are rounded:
        // 2.5 becomes 2, 3.5 becomes 4.
        if (const auto* asInt = std::get_if<int Metrics::*>(&row.value))
            metrics().**asInt = static_cast<int>(std::nearbyint(number));  // ties to even
        else
            metrics().*std::get<float Metrics::*>(row.value) = static_cast<float>(number);
    }
}

void applyOptions(const juce::var& given) {
    for (const auto& row : choiceOptions()) {
        const juce::var value = given.getProperty(row.name, {});
        // The match is case-sensitive, and a value outside the row's list falls back to the
        // default.
        const bool known = value.isString() && choiceList(row.choices).contains(value.toString(), false);
        options().*row.value = known ? value.toString() : juce::String(row.defaultValue);
    }
    for (const auto& row : flagOptions()) {
        const juce::var value = given.getProperty(row.name, {});
        options().*row.value = value.isBool() ? static_cast<bool>(value) : row.defaultValue;
    }
}

void applyTexts(const juce::var& french, const juce::var& english) {
    // A copy of the built-in texts, then the rows the appearance names:
    // looking every row of the table up by name costs a sign-in that brings
    // a new appearance several milliseconds.
    const std::shared_ptr<const Wording> builtIn = builtInWording();
    auto wording = std::make_shared<Wording>(*builtIn);
    const auto& table = textTable();
    // The position here is also the index into wording->texts: 0 for French, 1 for English.
    const juce::var* sections[2] = {&french, &english};
    for (std::size_t language = 0; language < 2; ++language) {
        juce::DynamicObject* section = sections[language]->getDynamicObject();
        if (section == nullptr) continue;
        for (const auto& [name, value] : section->getProperties()) {
            const auto row = builtIn->keyIndex.find(name.toString());
            if (row == builtIn->keyIndex.end() || !value.isString()) continue;
            const auto n = static_cast<std::size_t>(row->second);
            juce::String text = value.toString();
            // Single-line texts lose their line breaks and tabs first, then the trim and the
            // length limit apply to what is left. A text that ends up empty or too long leaves the
            // built-in one in place.
            if (!table[n].paragraph) text = text.replaceCharacter('\n', ' ').replaceCharacter('\t', ' ');
            text = text.trim();
            const int limit = table[n].paragraph ? 1200 : 300;
            if (text.isNotEmpty() && text.length() <= limit) wording->texts[language][n] = text;
        }
    }
    // Installed once both languages are filled in, so no reader gets a half-changed set.
    installWording(std::move(wording));
}

// A 64-bit revision counts only when it fits in an int, as the cast would otherwise change it. A
// double, a string or no value at all gives 0.
int revisionOf(const juce::var& document) {
    const juce::var revision = document.getProperty("revision", {});
    if (revision.isInt()) return static_cast<int>(revision);
    if (revision.isInt64()) {
        const auto number = static_cast<juce::int64>(revision);
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return static_cast<int>(number);
    }
    return 0;
}

}  // namespace

void apply(const juce::var& document) {
    applyColours(document.getProperty("colors", {}));
    applyMetrics(document.getProperty("metrics", {}));
    applyOptions(document.getProperty("options", {}));
    applyTexts(document.getProperty("texts", {}), document.getProperty("textsEn", {}));
    installLayout(parseLayout(document.getProperty("layout", {})));

    AppearanceRecord& record = current();
    record.document = document;
    // Any object counts as an appearance, even one without sections; only a value that is no
    // object marks the built-in look.
    record.isDefault = document.getDynamicObject() == nullptr;
    record.revision = revisionOf(document);
    record.changes += 1;
}

}  // namespace torva::nexory::appearance

#include "common/base/json_writer.h"

#include <charconv>
#include <cmath>

#include "platform/base/utf8.h"

namespace torva::nexory {
namespace {

constexpr char hex[] = "0123456789abcdef";

void appendUnit(std::string& out, unsigned unit)
{
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(hex[(unit >> shift) & 0x0F]);
}

// With `asciiOnly` every character past U+007E is written as \u escapes (a
// pair of them past U+FFFF), as the framework's own multi-line layout writes
// them; otherwise UTF-8 is kept as it is. Controls are escaped in the JSON
// manner either way (never the framework's "\a", which no reader takes).
void appendString(std::string& out, const std::string& text, bool asciiOnly)
{
    out.push_back('"');
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (byte < 0x20 || (asciiOnly && byte == 0x7F)) {
                appendUnit(out, byte);
            } else if (asciiOnly && byte >= 0x80) {
                std::size_t length = 0;
                const char32_t code = platform::nextCodePoint(text, at, length);
                if (code >= 0x10000) {
                    appendUnit(out, 0xD800 + ((code - 0x10000) >> 10));
                    appendUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
                } else {
                    appendUnit(out, code);
                }
                at += length;
                continue;
            } else {
                out.push_back(c);
            }
        }
        ++at;
    }
    out.push_back('"');
}

constexpr int maxDecimalPlaces = 15;

// A number is read back as a double only when its text holds a fraction or
// an exponent: "-0" would read as the integer 0, a long whole number as an
// integer, or be refused past 64 bits.
void appendAsDouble(std::string& out, std::string_view text)
{
    out.append(text);
    if (text.find_first_of(".eE") == std::string_view::npos)
        out += ".0";
}

void appendDouble(std::string& out, double value, JsonLayout layout)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[400];
    const auto shortest = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, static_cast<std::size_t>(shortest.ptr - buffer));
    const auto point = text.find('.');
    const bool fits = text.find_first_of("eE") == std::string_view::npos &&
                      (point == std::string_view::npos || text.size() - point - 1 <= maxDecimalPlaces);
    if (layout != JsonLayout::oneLine || fits) {
        appendAsDouble(out, text);
        return;
    }
    auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, maxDecimalPlaces);
    std::string_view digits(buffer, static_cast<std::size_t>(fixed.ptr - buffer));
    while (digits.ends_with('0'))
        digits.remove_suffix(1);
    if (digits.ends_with('.'))
        digits.remove_suffix(1);
    appendAsDouble(out, digits == "-0" ? "0" : digits);
}

void appendNewLine(std::string& out, JsonLayout layout, int indent)
{
    if (layout != JsonLayout::indented)
        return;
    out += "\r\n";
    out.append(static_cast<std::size_t>(indent), ' ');
}

// The indented layout is the framework's own multi-line one: two spaces a
// level, CR LF, an empty array as "[]" and an empty object on two lines.
void appendValue(std::string& out, const juce::var& value, JsonLayout layout, int indent)
{
    const char* const memberSeparator = layout == JsonLayout::oneLine ? ", " : ",";
    const char* const keySeparator = layout == JsonLayout::compact ? ":" : ": ";
    const bool asciiOnly = layout == JsonLayout::indented;
    constexpr int step = 2;
    if (value.isArray()) {
        const auto& items = *value.getArray();
        out.push_back('[');
        bool first = true;
        for (const auto& item : items) {
            if (!first)
                out += memberSeparator;
            first = false;
            appendNewLine(out, layout, indent + step);
            appendValue(out, item, layout, indent + step);
        }
        if (!items.isEmpty())
            appendNewLine(out, layout, indent);
        out.push_back(']');
    } else if (auto* object = value.getDynamicObject()) {
        out.push_back('{');
        bool first = true;
        for (const auto& property : object->getProperties()) {
            if (!first)
                out += memberSeparator;
            first = false;
            appendNewLine(out, layout, indent + step);
            appendString(out, property.name.toString().toStdString(), asciiOnly);
            out += keySeparator;
            appendValue(out, property.value, layout, indent + step);
        }
        appendNewLine(out, layout, indent);
        out.push_back('}');
    } else if (value.isBool()) {
        out += static_cast<bool>(value) ? "true" : "false";
    } else if (value.isInt()) {
        out += std::to_string(static_cast<int>(value));
    } else if (value.isInt64()) {
        out += std::to_string(static_cast<juce::int64>(value));
    } else if (value.isDouble()) {
        appendDouble(out, static_cast<double>(value), layout);
    } else if (value.isString()) {
        appendString(out, value.toString().toStdString(), asciiOnly);
    } else {
        // void, undefined, methods, binary data and other objects
        out += "null";
    }
}

} // namespace

std::string compactJson(const juce::var& value, JsonLayout layout)
{
    std::string out;
    appendValue(out, value, layout, 0);
    return out;
}

} // namespace torva::nexory

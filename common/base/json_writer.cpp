#include "common/base/json_writer.h"

#include <charconv>
#include <cmath>

namespace torva::nexory {
namespace {

void appendString(std::string& out, const std::string& text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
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
            if (byte < 0x20) {
                out += "\\u00";
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 0x0F]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

constexpr int maxDecimalPlaces = 15;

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
    if (layout == JsonLayout::compact || fits) {
        out.append(text);
        return;
    }
    auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, maxDecimalPlaces);
    std::string_view digits(buffer, static_cast<std::size_t>(fixed.ptr - buffer));
    while (digits.ends_with('0'))
        digits.remove_suffix(1);
    if (digits.ends_with('.'))
        digits.remove_suffix(1);
    out.append(digits == "-0" ? "0" : digits);
}

void appendValue(std::string& out, const juce::var& value, JsonLayout layout)
{
    const char* const memberSeparator = layout == JsonLayout::oneLine ? ", " : ",";
    const char* const keySeparator = layout == JsonLayout::oneLine ? ": " : ":";
    if (value.isArray()) {
        out.push_back('[');
        bool first = true;
        for (const auto& item : *value.getArray()) {
            if (!first)
                out += memberSeparator;
            first = false;
            appendValue(out, item, layout);
        }
        out.push_back(']');
    } else if (auto* object = value.getDynamicObject()) {
        out.push_back('{');
        bool first = true;
        for (const auto& property : object->getProperties()) {
            if (!first)
                out += memberSeparator;
            first = false;
            appendString(out, property.name.toString().toStdString());
            out += keySeparator;
            appendValue(out, property.value, layout);
        }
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
        appendString(out, value.toString().toStdString());
    } else {
        // void, undefined, methods, binary data and other objects
        out += "null";
    }
}

} // namespace

std::string compactJson(const juce::var& value, JsonLayout layout)
{
    std::string out;
    appendValue(out, value, layout);
    return out;
}

} // namespace torva::nexory

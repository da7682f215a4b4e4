#include "common/json_writer.h"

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

void appendDouble(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendValue(std::string& out, const juce::var& value)
{
    if (value.isArray()) {
        out.push_back('[');
        bool first = true;
        for (const auto& item : *value.getArray()) {
            if (!first)
                out.push_back(',');
            first = false;
            appendValue(out, item);
        }
        out.push_back(']');
    } else if (auto* object = value.getDynamicObject()) {
        out.push_back('{');
        bool first = true;
        for (const auto& property : object->getProperties()) {
            if (!first)
                out.push_back(',');
            first = false;
            appendString(out, property.name.toString().toStdString());
            out.push_back(':');
            appendValue(out, property.value);
        }
        out.push_back('}');
    } else if (value.isBool()) {
        out += static_cast<bool>(value) ? "true" : "false";
    } else if (value.isInt()) {
        out += std::to_string(static_cast<int>(value));
    } else if (value.isInt64()) {
        out += std::to_string(static_cast<juce::int64>(value));
    } else if (value.isDouble()) {
        appendDouble(out, static_cast<double>(value));
    } else if (value.isString()) {
        appendString(out, value.toString().toStdString());
    } else {
        // void, undefined, methods, binary data and other objects
        out += "null";
    }
}

} // namespace

std::string compactJson(const juce::var& value)
{
    std::string out;
    appendValue(out, value);
    return out;
}

} // namespace torva::nexory

#include "common/base/utf8_text.h"

#include <string>

#include "platform/base/utf8.h"

namespace torva::nexory {
namespace {

juce::String fromChecked(std::string_view bytes) {
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

std::optional<juce::String> strictText(std::string_view bytes) {
    if (!platform::isStrictUtf8Text(bytes)) return std::nullopt;
    return fromChecked(bytes);
}

juce::String lenientText(std::string_view bytes) {
    const std::string valid = platform::lenientUtf8(bytes.substr(0, bytes.find('\0')));
    return fromChecked(valid);
}

}  // namespace torva::nexory

/*
 * Cuts the bytes at their first NUL and repairs the rest before the framework's unchecked decoder
 * reads them.
 */
#include "common/base/utf8_text.h"

#include <string>

#include "platform/base/utf8.h"

namespace torva::nexory {
juce::String lenientText(std::string_view bytes) {
    const std::string valid = platform::lenientUtf8(bytes.substr(0, bytes.find('\0')));
    return juce::String::fromUTF8(valid.data(), static_cast<int>(valid.size()));
}

}  // namespace torva::nexory

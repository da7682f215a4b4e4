/*
 * Overwrites the characters through sodium_memzero, which is not optimised away, before clear()
 * resets the length.
 */
#include "agent/base/wipe_text.h"

#include <sodium.h>

namespace torva::nexory {

void wipeText(std::string& text) noexcept {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
}

void wipeText(std::u16string& text) noexcept {
    if (!text.empty()) sodium_memzero(text.data(), text.size() * sizeof(char16_t));
    text.clear();
}

}  // namespace torva::nexory

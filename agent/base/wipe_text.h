#pragma once
// Wiping of texts that held secrets (tokens, passwords, statements), in
// their 8-bit and wide forms, before they are released.
#include <string>

namespace torva::nexory {

void wipeText(std::string& text) noexcept;
void wipeText(std::u16string& text) noexcept;

}  // namespace torva::nexory

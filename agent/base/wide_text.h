#pragma once
// UTF-8 and UTF-16 ("wide", as Windows calls take them) texts, and wiping.
#include <string>
#include <string_view>

namespace torva::nexory {

// Ill-formed input bytes become U+FFFD.
std::u16string wideOf(std::string_view utf8);
std::string utf8Of(std::u16string_view wide);

void wipeText(std::string& text) noexcept;
void wipeText(std::u16string& text) noexcept;

}  // namespace torva::nexory

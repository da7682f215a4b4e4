#pragma once
// The user interface language of the signed-in user: GetUserDefaultUILanguage.
// The stand-in reads the machine's own settings, never the host's locale:
// the first of the user's preferred UI languages (HKCU\Control Panel\Desktop,
// "PreferredUILanguages", locale names such as "fr-FR"), else the language
// Windows was installed in (HKLM\SYSTEM\CurrentControlSet\Control\Nls\Language,
// "InstallLanguage", four hexadecimal digits), else English (United States).
#include <cstdint>
#include <string_view>

namespace platform {

using LangId = std::uint16_t;

inline constexpr LangId langEnglishUnitedStates = 0x0409;

// The primary language identifier: the low 10 bits (LANG_FRENCH is 12).
constexpr unsigned primaryLanguage(LangId id) { return id & 0x3FFu; }

LangId userDefaultUiLanguage();

// The identifier of a locale name ("fr-FR", "en-GB", "de"), or 0 for one
// this machine does not know.
LangId langIdOfLocaleName(std::string_view name);

}  // namespace platform

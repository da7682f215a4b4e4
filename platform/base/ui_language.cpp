/*
 * Finds the user-interface language as a Windows language identifier, with 0 standing for
 * "unknown" in the helpers. userDefaultUiLanguage asks the user's registry setting first, then the
 * machine's installed language, and falls back to United States English, so its callers never
 * receive 0. The user's setting is a locale name looked up in the table, whereas the machine's is
 * already the identifier in hexadecimal.
 */
#include "platform/base/ui_language.h"

#include <cctype>
#include <string>

#include "platform/registry/registry.h"

namespace platform {
namespace {

struct LocaleEntry {
    const char* name;
    LangId id;
};

// The locales the system speaks of, and the primary languages of others.
constexpr LocaleEntry locales[] = {
    {"fr-FR", 0x040C}, {"fr-BE", 0x080C}, {"fr-CA", 0x0C0C}, {"fr-CH", 0x100C}, {"fr-LU", 0x140C},
    {"en-US", 0x0409}, {"en-GB", 0x0809}, {"en-AU", 0x0C09}, {"en-CA", 0x1009}, {"en-IE", 0x1809},
    {"de-DE", 0x0407}, {"es-ES", 0x0C0A}, {"it-IT", 0x0410}, {"nl-NL", 0x0413}, {"pt-BR", 0x0416},
    {"pt-PT", 0x0816}, {"ja-JP", 0x0411}, {"zh-CN", 0x0804}, {"ko-KR", 0x0412}, {"ru-RU", 0x0419},
    {"fr", 0x040C},    {"en", 0x0409},    {"de", 0x0407},    {"es", 0x0C0A},    {"it", 0x0410},
    {"nl", 0x0413},    {"pt", 0x0416},    {"ja", 0x0411},    {"zh", 0x0804},    {"ko", 0x0412},
    {"ru", 0x0419},
};

// tolower needs the cast to unsigned char: a negative char other than EOF is undefined behaviour
// there.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Gives 0 for a missing key, a failed read or a name the table does not know, which sends the
// caller on to the machine's language.
LangId preferredOfUser() {
    auto key = reg::openKey(reg::Root::currentUser, "Control Panel\\Desktop", reg::keyQueryValue);
    if (!key) return 0;
    const auto read = reg::getValue(*key, "PreferredUILanguages", reg::rrfMultiSz, 4096);
    if (read.error != winerr::success || read.data.size() < 2) return 0;
    return langIdOfLocaleName(reg::textFromData(read.data));  // the first name of the list
}

LangId installedOfMachine() {
    auto key = reg::openKey(reg::Root::localMachine, "SYSTEM\\CurrentControlSet\\Control\\Nls\\Language",
                            reg::keyQueryValue);
    if (!key) return 0;
    const auto text = reg::getString(*key, "InstallLanguage", 64);
    // Exactly four digits are required, so the value fits 16 bits. "040C" runs through 0, 4, 64
    // and 1036, which is 0x040C.
    if (!text || text->size() != 4) return 0;
    unsigned value = 0;
    for (const char c : *text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return 0;
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
    }
    return static_cast<LangId>(value);
}

}  // namespace

// The full name is tried against the whole table before the region is dropped: "fr-CA" gives
// 0x0C0C, while "fr-MC" is not listed and falls back to "fr", 0x040C.
LangId langIdOfLocaleName(std::string_view name) {
    for (const auto& entry : locales)
        if (sameName(entry.name, name)) return entry.id;
    // An unknown region of a known language: that language's default.
    if (const auto dash = name.find('-'); dash != std::string_view::npos)
        for (const auto& entry : locales)
            if (sameName(entry.name, name.substr(0, dash))) return entry.id;
    return 0;
}

LangId userDefaultUiLanguage() {
    if (const LangId id = preferredOfUser(); id != 0) return id;
    if (const LangId id = installedOfMachine(); id != 0) return id;
    return langEnglishUnitedStates;
}

}  // namespace platform

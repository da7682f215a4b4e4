#pragma once
// One theme in one language, the parameter of every render sheet: each
// sheet is drawn dark and light, in French and in English.
#include <string>

#include "app/look/language.h"
#include "app/look/look_and_feel.h"
#include "app/look/theme_palettes.h"
#include "tests/app/look/gui_environment.h"

namespace look_tests {

struct ThemeCase {
    bool dark;
    torva::nexory::appearance::Language language;
    std::string name() const {
        return std::string(dark ? "dark" : "light") +
               (language == torva::nexory::appearance::Language::french ? "-fr" : "-en");
    }
};

// The framework started, the case's theme applied to the look and feel, and
// its language the interface's.
inline void useThemeCase(const ThemeCase& c) {
    startGui();
    torva::nexory::appearance::applyStudioTheme(c.dark);
    torva::nexory::console::LookAndFeel::current()->applyColours();
    torva::nexory::appearance::currentLanguage = c.language;
}

}  // namespace look_tests

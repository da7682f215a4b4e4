#pragma once
// The five controls of the welcome window, in creation (and tab) order.
#include <array>

#include "installer/installer_texts.h"

namespace torva::nexory::installer {

enum ControlId : int {
    installButton = 101,
    languageButton = 102,
    minimiseButton = 103,
    closeButton = 104,
    description = 105,
};

struct ControlRow {
    int id;
    int left, top, width, height;  // design units
    TextPair text;
    bool button;  // owner-drawn button with a tab stop; else the see-through description
};

inline constexpr std::array<ControlRow, 5> kControls = {{
    {installButton, 549, 383, 174, 43, {"Installer", "Install"}, true},
    {languageButton, 622, 8, 121, 30, {"Langue, Fran\u00e7ais", "Language, English"}, true},
    {minimiseButton, 36, 10, 20, 24, {"R\u00e9duire", "Minimize"}, true},
    {closeButton, 16, 10, 20, 24, {"Fermer", "Close"}, true},
    {description, 350, 84, 345, 246,
     {"Harbelle Nexory. Installez vos plugins depuis une seule application. Nexory se fermera pendant "
      "l\u2019installation. Dossier Program Files.",
      "Harbelle Nexory. Install your plugins in one app. Nexory will close during installation. Program Files folder."},
     false},
}};

const ControlRow* controlRow(int id);

// Colours of the marks drawn over the picture (0xRRGGBB).
inline constexpr unsigned amber = 0xFFD02F;
inline constexpr unsigned dark = 0x28220D;
inline constexpr unsigned busyText = 0x1A170F;

}  // namespace torva::nexory::installer

#pragma once
// Every text the installer shows or hands to assistive technology, French
// and English.
#include <string>

namespace torva::nexory::installer {

inline constexpr const char* programTitle = "Harbelle Nexory Installer";

// A pair only points at string literals: it owns nothing, and what in() returns stays valid for
// the whole run.
struct TextPair {
    const char* fr;
    const char* en;
    const char* in(bool inFrench) const { return inFrench ? fr : en; }
};

namespace texts {
inline constexpr TextPair openFailed{"Impossible d\u2019ouvrir l\u2019installeur Harbelle Nexory.",
                                     "Could not open the Harbelle Nexory installer."};
inline constexpr TextPair previewOnly{"Aper\u00e7u uniquement. Aucune installation.", "Preview only. Nothing was installed."};
inline constexpr TextPair startFailed{"Impossible de d\u00e9marrer l\u2019installation.", "Could not start the installation."};
inline constexpr TextPair busyInstall{"Installation\u2026", "Installing\u2026"};
inline constexpr TextPair installed{"Harbelle Nexory est install\u00e9. Retrouvez-le dans le menu D\u00e9marrer.",
                                    "Harbelle Nexory is installed. Find it in the Start menu."};
inline constexpr TextPair restartNeeded{"Red\u00e9marrez Windows quand vous le souhaitez pour terminer l\u2019installation.",
                                        "Restart Windows when convenient to finish installing."};
inline constexpr TextPair notVerified{
    "Impossible de v\u00e9rifier l\u2019installeur sign\u00e9. V\u00e9rifiez votre connexion ou t\u00e9l\u00e9chargez \u00e0 nouveau "
    "l\u2019installeur depuis Harbelle.",
    "Could not verify the signed installer. Check your connection or download the installer again from Harbelle."};
inline constexpr TextPair notFinished{"L\u2019installation n\u2019a pas abouti.", "Setup did not finish."};
// Both members are alike because a language is listed under its own name whichever one is current:
// in(true) and in(false) give the same text.
inline constexpr TextPair menuFrench{"Fran\u00e7ais", "Fran\u00e7ais"};
inline constexpr TextPair menuEnglish{"English", "English"};
}  // namespace texts

}  // namespace torva::nexory::installer

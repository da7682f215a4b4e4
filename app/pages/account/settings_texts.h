#pragma once
// The settings page's own texts, which the Part gives as French and English
// pairs rather than as rows of the text table.
#include <juce_core/juce_core.h>

#include "app/look/language.h"

namespace torva::nexory::ui::settingstext {

inline juce::String pick(const char* french, const char* english) {
    return juce::String::fromUTF8(appearance::currentLanguage == appearance::Language::english ? english : french);
}

inline juce::String general() { return pick("Général", "General"); }
inline juce::String installation() { return pick("Installation", "Installation"); }
inline juce::String privacy() { return pick("Confidentialité", "Privacy"); }
inline juce::String bugReports() { return pick("Rapports de bugs", "Bug reports"); }
inline juce::String installationNote() {
    return pick("Ces réglages s’appliquent aux prochaines installations et mises à jour.",
                "These settings apply to future installations and updates.");
}
inline juce::String privacyNote() {
    return pick("Harbelle ne reçoit ni votre son ni vos projets.", "Harbelle receives neither your audio nor your projects.");
}
inline juce::String unavailable() { return pick("Ces réglages sont indisponibles.", "These settings are unavailable."); }

}  // namespace torva::nexory::ui::settingstext

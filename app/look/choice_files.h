#pragma once
// The two small per-user files that keep choices across launches, beside
// "appearance.json": "language" ("fr", "en", "pending fr", "pending en",
// no line end) and "studio-theme" ("dark" or "light").
#include <string>

#include <juce_core/juce_core.h>

#include "app/look/language.h"

namespace torva::nexory::appearance {

struct LanguageChoice {
    Language language = Language::french;
    bool pending = false;  // a proposal the user has not confirmed
    bool guessed = false;  // no usable choice: taken from the system, to be written back as a proposal
};

// What the folder's "language" file says, read as the application reads it
// (nothing is logged): missing (or not a plain file), larger than 63 bytes,
// a text that is no choice, or a choice, confirmed or pending.
enum class LanguageFileState { missing, tooLarge, noChoice, choice };
struct LanguageFile {
    LanguageFileState state = LanguageFileState::missing;
    LanguageChoice choice;  // when state is choice
};
LanguageFile readLanguageFile(const std::string& folder);

// The language to start in, from the folder's "language" file; without one,
// French for an installation that already holds other files, else the
// system's language (e.g. "fr-FR") as a proposal. A "language" entry that
// holds no choice is kept aside (keepUnreadableAside) and gives the system's
// language as a proposal, so that the user is asked again.
LanguageChoice readLanguage(const std::string& folder, const juce::String& systemLanguage);

// Replaces the "language" file of the settings folder (made when missing).
// A failure is logged, and the language in force simply does not outlive
// the launch.
void languageFile(Language language, bool pending);
// The same in a given folder.
void languageFile(const std::string& folder, Language language, bool pending);

struct StudioTheme {
    bool dark = false;
    bool present = false;  // false: missing, longer than 16 bytes, or neither word
};

StudioTheme studioTheme(const std::string& folder);

// At start-up, before anything writes it again: a "studio-theme" entry that
// holds neither word is kept aside (keepUnreadableAside).
void keepUnreadableTheme(const std::string& folder);

}  // namespace torva::nexory::appearance

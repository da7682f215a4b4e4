#pragma once
// The language of the interface: 0 French, 1 English. Every text look-up
// reads it at the moment of the call, from any thread.
#include <atomic>

namespace torva::nexory::appearance {

enum class Language : int { french = 0, english = 1 };

// Set at start-up from the "language" file and by the language hooks.
inline std::atomic<Language> currentLanguage{Language::french};

inline int languageIndex(Language language) { return language == Language::english ? 1 : 0; }

}  // namespace torva::nexory::appearance
